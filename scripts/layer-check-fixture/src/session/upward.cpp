#include "backends/common/png_pool.h"
#include "backends/sdl/sdl_host.h"
