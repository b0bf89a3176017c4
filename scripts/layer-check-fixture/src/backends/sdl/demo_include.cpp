#include <SDL.h>
#include "backends/headless/png_writer.h"
#include "platform/machine.h"
#include "display/frame.h"
