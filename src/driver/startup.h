// Internal to the driver: the main sequence of scenes.
#pragma once

namespace zb {

void RunMainSequence();

}  // namespace zb
