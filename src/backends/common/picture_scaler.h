// Displayed pictures as RGB at another size, for every backend that writes or shows them (video
// frames, screenshots): the DAC lookup of a whole graphics frame and the nearest-neighbour
// scaling of any picture to one fixed size, as RGB or as 4:2:0 Y'CbCr.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "backends/common/yuv420.h"
#include "platform/picture.h"

namespace zb {

// 320x200 palette indices through the DAC into 320x200x3 bytes of RGB.
void IndexedToRgb(const uint8_t* pixels, const std::array<uint8_t, 768>& dac, uint8_t* rgb);

// One colour in 8-bit limited-range BT.709 Y'CbCr (the matrix players assume for HD video).
struct Yuv {
    uint8_t y, u, v;
};
Yuv RgbToYuv709(uint8_t r, uint8_t g, uint8_t b);

// A screenshot's 4:3 copy (the window's and the page's): its size and pixel aspect. 320x200
// graphics in 5x6 blocks (1600x1200, square pixels); a text screen in 3x4 blocks, 720x400
// giving 2160x1600 (1.35:1) with pixels tagged 80:81 wide to high, which makes it exactly 4:3
// where a viewer honours the tag.
struct ShotLayout {
    int w, h;
    int aspect_x, aspect_y;  // 0: square pixels, no tag
};
ShotLayout ShotLayoutFor(const Picture& pic);

// Scales any displayed picture to width x height by nearest neighbour (every output pixel
// takes the source pixel its centre falls in; repeated rows are copied, not recomputed), as
// packed RGB or as planar 4:2:0 Y'CbCr (each chroma sample the mean of its 2x2 pixels).
// width and height are positive.
class PictureScaler {
  public:
    // With `exact_blocks`, the 720x400 text screen is drawn in whole blocks instead (the largest
    // that fit, centred on black), so that every source pixel covers the same block of output
    // pixels; a 320x200 frame is in whole blocks whenever the size is a multiple of it.
    PictureScaler(int width, int height, bool exact_blocks = false);
    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t FrameBytes() const { return static_cast<size_t>(width_) * height_ * 3; }
    size_t Yuv420Bytes() const { return static_cast<size_t>(width_) * height_ * 3 / 2; }
    // Writes FrameBytes() bytes to `out`. A picture without a whole image (HasWholeImage)
    // comes out black.
    void Scale(const Picture& pic, uint8_t* out) const;
    // The Yuv420Bytes() bytes of the Y plane, then Cb, then Cr. Graphics frames and 720x400
    // text screens take the shuffled path (yuv420.h) where the processor has it, which makes
    // every distinct row once; other pictures are one piece.
    void ScaleYuv420(const Picture& pic, ScaledFrame& out);
    // The same bytes written out in full.
    void ScaleYuv420(const Picture& pic, uint8_t* out);
    // The plain definition of the same bytes: the palette (or the RGB scaled first) per output
    // pixel, each chroma sample the rounded mean of its 2x2 pixels.
    void ScaleYuv420Reference(const Picture& pic, uint8_t* out);

  private:
    static constexpr uint32_t kOutside = 0xFFFFFFFFu;  // an output pixel the picture leaves black
    struct Axis {
        std::vector<uint32_t> from;  // source coordinate of every output coordinate, or kOutside
    };
    static Axis MakeAxis(int out_size, int in_size);
    // `in_size` pixels in blocks of `block`, centred in `out_size`.
    static Axis MakeBlockAxis(int out_size, int in_size, int block);
    void ScaleGraphics(const Picture& pic, uint8_t* out) const;
    // RGB pixels, `src_w` a row, through the two axes.
    void ScaleRgb(const uint8_t* src, int src_w, const Axis& x, const Axis& y, uint8_t* out) const;

    void GraphicsYuv420(const Picture& pic, uint8_t* out) const;
    void RgbToYuv420(const uint8_t* rgb, uint8_t* out) const;

    int width_, height_;
    std::vector<uint8_t> rgb_;              // scratch frame for pictures without a palette
    Axis gfx_x_, gfx_y_, text_x_, text_y_;  // text: the 720x400 screen the VGA composes
    std::unique_ptr<Yuv420Scaler> gfx_yuv_, text_yuv_;  // made on first use
    ScaledFrame scratch_;
};

}  // namespace zb
