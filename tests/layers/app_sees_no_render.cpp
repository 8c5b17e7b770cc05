// The app reaching for the renderer: it must not compile.
#include "device/app_instance.h"
#include "render/draw_list.h"
