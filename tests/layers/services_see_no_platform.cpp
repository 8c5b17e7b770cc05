// A service reaching for the platform: it must not compile.
#include "services/backend/service.h"
#include "platform/engine/log.h"
