#include <libopenmpt/libopenmpt.hpp>
#include "platform/module_player.h"
