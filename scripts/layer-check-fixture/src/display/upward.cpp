#include "display/frame.h"
#include "driver/program.h"
