#include <libopenmpt/libopenmpt.hpp>
#include "../driver/shutdown.h"
#include "sound/soundkit.h"
