// The fixed order of the scenes, from the sound set-up to the shutdown.
#pragma once

namespace zb {

void RunMainSequence();

}  // namespace zb
