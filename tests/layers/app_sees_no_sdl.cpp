// The app reaching for SDL: it must not compile.
#include "device/app_instance.h"
#include <SDL.h>
