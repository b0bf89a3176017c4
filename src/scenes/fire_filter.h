// The fire scene's filter on a frame block (320x200 pixels; the rows below are not read): each
// pixel of rows 0..198, columns 20..318, becomes the sum of itself and the pixels at (x-2, y+1),
// (x+1, y+1) and (x, y+2) (0 for row 198) divided by 4, less one unless that is 0, in one
// ascending pass in place. Every sample lies in a later row or is the pixel itself, so the pass
// reads only values from before it: each pixel is a function of the original frame.
#pragma once
#include <cstdint>

namespace zb {

// The widest form the processor has.
void FireFilterFrame(uint8_t* frame);
// The build's baseline vectors (SSE2 on x86-64; one pixel at a time without SSE2).
void FireFilterBaseline(uint8_t* frame);
// 32 pixels a step; call only where CpuHasAvx2().
void FireFilterAvx2(uint8_t* frame);

}  // namespace zb
