// The logo: shown as its top row stretched over the screen, unrolled from the top by
// reprogramming the CRTC's row pitch mid-frame, then the typewriter panel, then a zoom-out.
#pragma once

namespace zb {

void LogoScene();

}  // namespace zb
