// What the information overlay shows of the frame a front end shows last, the same in the window
// and on the page.
#pragma once
#include "backends/common/overlay.h"
#include "platform/picture.h"
#include "session/frontend.h"

namespace zb {

// The overlay's numbers for the frame of `facts` (`shown`: the picture on screen, nullptr for
// none; the row graph only in the logo scene, over a graphics picture). The music's position is
// the sound output's to add.
OverlayInfo OverlayOf(const FrameFacts& facts, const Picture* shown, bool paused);

}  // namespace zb
