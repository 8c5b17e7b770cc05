// The app reaching around its client SDK for the service: it must not compile.
#include "device/app_instance.h"
#include "services/backend/service.h"
