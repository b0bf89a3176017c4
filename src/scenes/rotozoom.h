// The rotozoom: a 256x256 picture tiled over the plane, turned and zoomed every frame by an
// 8.8 fixed-point texture mapper; from frame 500 on the shearing variant bends it into a fan.
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace zb {

constexpr uint32_t kRotozoomTextureBytes = 65536;

// The 8.8 steps of one frame and the texture point of its first row start.
struct RotozoomSetup {
    int16_t DU = 0, DV = 0;  // from one pixel to the next
    int16_t RU = 0, RV = 0;  // from one row to the next
    uint16_t U0 = 0, V0 = 0;
};

enum class RotozoomVariant { Plain, Shear };

RotozoomSetup ComputeRotozoomSetup(RotozoomVariant variant, uint16_t centre_u, uint16_t centre_v,
                                   int16_t angle, int16_t zoom, int16_t scale_u, int16_t scale_v);

// One frame of the mapper: pixel i of row r shows texel ((V >> 8) << 8) | (U >> 8) with
// U = U0 + r RU + (i + 1) DU and V = V0 + r RV + (i + 1) DV modulo 65536; the shearing variant
// adds 2 r to DU. Writes all 64000 bytes of `dest`.
void RenderRotozoom(const RotozoomSetup& s, RotozoomVariant variant, Seg texture, Seg dest);
// The forms RenderRotozoom chooses from: the build's baseline (indices by SSE2 vectors, eight
// texels a 64-bit store) and, where CpuHasFastPext(), one that walks U and V in the two halves of
// a 64-bit register and takes each texel's index from it by one bit gather.
void RenderRotozoomBaseline(const RotozoomSetup& s, RotozoomVariant variant, Seg texture, Seg dest);
void RenderRotozoomPext(const RotozoomSetup& s, RotozoomVariant variant, Seg texture, Seg dest);
// The same, a pixel at a time by the running sums: the reference RenderRotozoom is tested
// against.
void RenderRotozoomReference(const RotozoomSetup& s, RotozoomVariant variant, Seg texture,
                             Seg dest);

// Both write all 64000 bytes of `dest`; `texture` is a 64 KiB block (texel (u, v) at v*256 + u).
void Rotozoom(uint16_t centre_u, uint16_t centre_v, int16_t angle, int16_t zoom, Seg texture,
              int16_t scale_u, int16_t scale_v, Seg dest);
// As Rotozoom, with the pixel step of U growing by 2 from each row to the next.
void RotozoomShear(uint16_t centre_u, uint16_t centre_v, int16_t angle, int16_t zoom, Seg texture,
                   int16_t scale_u, int16_t scale_v, Seg dest);

// The scene's turning and zooming, advanced once at the start of every frame.
struct RotozoomMotion {
    int16_t Angle = 257;
    int16_t Zoom = -300;
    bool ZoomFalling = true;
};
void AdvanceRotozoomMotion(RotozoomMotion& m);

void RotozoomScene();

}  // namespace zb
