// The end of the show.
#pragma once

namespace zb {

// The kit's part of the shutdown, the mode restore, the release of BackBuffer, the closing line.
void ShutDown();

}  // namespace zb
