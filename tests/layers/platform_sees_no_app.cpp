// A file of the platform that reaches for the app: it must not compile.
#include "platform/engine/platform.h"
#include "app/main_app.h"
