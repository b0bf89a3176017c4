#include "backends/common/wav_file.h"
#include "backends/png/png_writer.h"
#include "backends/sdl/sdl_host.h"
