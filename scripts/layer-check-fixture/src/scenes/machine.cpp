#include "platform/bios.h"
#include "platform/machine.h"
