#include "backends/common/picture_scaler.h"

#include <cstring>

#include "platform/fastcopy.h"

namespace zb {

ShotLayout ShotLayoutFor(const Picture& pic) {
    if (pic.kind == Picture::Kind::Graphics) return {1600, 1200, 0, 0};
    // 3x4 blocks of any text screen; 720x400 gives 2160x1600, 4:3 with pixels 80:81.
    const int w = 3 * pic.width, h = 4 * pic.height;
    if (pic.width == 720 && pic.height == 400) return {w, h, 80, 81};
    return {w, h, 0, 0};
}

namespace {

constexpr int kGfxW = 320, kGfxH = 200, kTextW = 720, kTextH = 400;

// One 32-bit word per palette entry so that a pixel is one load and one store; the fourth
// byte of each store is overwritten by the next pixel.
void MakeLut32(const std::array<uint8_t, 768>& dac, uint32_t lut[256]) {
    const std::array<uint8_t, 768> rgb = DacToRgb(dac);
    for (int k = 0; k < 256; ++k) {
        lut[k] =
            uint32_t(rgb[3 * k]) | uint32_t(rgb[3 * k + 1]) << 8 | uint32_t(rgb[3 * k + 2]) << 16;
    }
}
}  // namespace

void IndexedToRgb(const uint8_t* pixels, const std::array<uint8_t, 768>& dac, uint8_t* rgb) {
    uint32_t lut[256];
    MakeLut32(dac, lut);
    constexpr int n = kGfxW * kGfxH;
    for (int i = 0; i + 1 < n; ++i) std::memcpy(rgb + 3 * i, &lut[pixels[i]], 4);
    const uint32_t c = lut[pixels[n - 1]];
    rgb[3 * n - 3] = uint8_t(c), rgb[3 * n - 2] = uint8_t(c >> 8),
                rgb[3 * n - 1] = uint8_t(c >> 16);
}

PictureScaler::PictureScaler(int width, int height, bool exact_blocks)
    : width_(width),
      height_(height),
      gfx_x_(MakeAxis(width, kGfxW)),
      gfx_y_(MakeAxis(height, kGfxH)),
      text_x_(MakeAxis(width, kTextW)),
      text_y_(MakeAxis(height, kTextH)) {
    if (exact_blocks && width >= kTextW && height >= kTextH) {
        text_x_ = MakeBlockAxis(width, kTextW, width / kTextW);
        text_y_ = MakeBlockAxis(height, kTextH, height / kTextH);
    }
}

PictureScaler::Axis PictureScaler::MakeBlockAxis(int out_size, int in_size, int block) {
    Axis a;
    a.from.assign(static_cast<size_t>(out_size), kOutside);
    const int first = (out_size - in_size * block) / 2;
    for (int i = 0; i < in_size * block; ++i) a.from[first + i] = static_cast<uint32_t>(i / block);
    return a;
}

PictureScaler::Axis PictureScaler::MakeAxis(int out_size, int in_size) {
    Axis a;
    a.from.resize(static_cast<size_t>(out_size));
    for (int i = 0; i < out_size; ++i) {
        // Centre of output pixel i, (i + 1/2) * in / out, rounded down.
        a.from[i] =
            static_cast<uint32_t>(((2 * int64_t(i) + 1) * in_size) / (2 * int64_t(out_size)));
    }
    return a;
}

void PictureScaler::Scale(const Picture& pic, uint8_t* out) const {
    if (pic.kind == Picture::Kind::Graphics) {
        ScaleGraphics(pic, out);
    } else if (!HasWholeImage(pic)) {
        std::memset(out, 0, FrameBytes());
    } else if (pic.width == kTextW && pic.height == kTextH) {
        ScaleRgb(pic.rgb.data(), kTextW, text_x_, text_y_, out);
    } else {
        ScaleRgb(pic.rgb.data(), pic.width, MakeAxis(width_, pic.width),
                 MakeAxis(height_, pic.height), out);
    }
}

void PictureScaler::ScaleGraphics(const Picture& pic, uint8_t* out) const {
    uint32_t lut[256];  // the last pixel of a row is written bytewise
    MakeLut32(pic.dac, lut);
    const size_t row_bytes = size_t(width_) * 3;
    int prev = -1;
    for (int y = 0; y < height_; ++y) {
        uint8_t* dst = out + y * row_bytes;
        const int sy = gfx_y_.from[y];
        if (sy == prev) {
            CopyBytes(dst, dst - row_bytes, row_bytes);
            continue;
        }
        prev = sy;
        const uint8_t* src = pic.pixels.data() + sy * kGfxW;
        int x = 0;
        for (; x + 1 < width_; ++x) {
            const uint32_t c = lut[src[gfx_x_.from[x]]];
            std::memcpy(dst + 3 * x, &c, 4);
        }
        const uint32_t c = lut[src[gfx_x_.from[x]]];
        dst[3 * x] = uint8_t(c), dst[3 * x + 1] = uint8_t(c >> 8),
                dst[3 * x + 2] = uint8_t(c >> 16);
    }
}

Yuv RgbToYuv709(uint8_t r, uint8_t g, uint8_t b) {
    // Coefficients x 65536: Y 16..235, Cb and Cr 16..240.
    const int32_t y = 11966 * r + 40254 * g + 4064 * b;
    const int32_t u = -6596 * r - 22189 * g + 28784 * b;
    const int32_t v = 28784 * r - 26145 * g - 2639 * b;
    constexpr int32_t kHalf = 1 << 15;  // round to nearest (>> of a negative value floors)
    return {static_cast<uint8_t>(16 + ((y + kHalf) >> 16)),
            static_cast<uint8_t>(128 + ((u + kHalf) >> 16)),
            static_cast<uint8_t>(128 + ((v + kHalf) >> 16))};
}

void PictureScaler::ScaleYuv420(const Picture& pic, ScaledFrame& out) {
    if (Yuv420Scaler::Available() && width_ % 2 == 0 && height_ % 2 == 0) {
        if (pic.kind == Picture::Kind::Graphics) {
            if (!gfx_yuv_) {
                gfx_yuv_ = std::make_unique<Yuv420Scaler>(gfx_x_.from, gfx_y_.from, kGfxW, kGfxH);
            }
            gfx_yuv_->LoadIndexed(pic.pixels.data(), pic.dac);
            gfx_yuv_->Convert(out);
            return;
        }
        if (HasWholeImage(pic) && pic.width == kTextW && pic.height == kTextH) {
            if (!text_yuv_) {
                text_yuv_ =
                    std::make_unique<Yuv420Scaler>(text_x_.from, text_y_.from, kTextW, kTextH);
            }
            text_yuv_->LoadRgb(pic.rgb.data());
            text_yuv_->Convert(out);
            return;
        }
    }
    ScaleYuv420Reference(pic, out.Whole(Yuv420Bytes()));
}

void PictureScaler::ScaleYuv420(const Picture& pic, uint8_t* out) {
    ScaleYuv420(pic, scratch_);
    scratch_.CopyTo(out);
}

void PictureScaler::ScaleYuv420Reference(const Picture& pic, uint8_t* out) {
    if (pic.kind == Picture::Kind::Graphics) {
        GraphicsYuv420(pic, out);
        return;
    }
    rgb_.resize(FrameBytes());
    Scale(pic, rgb_.data());
    RgbToYuv420(rgb_.data(), out);
}

void PictureScaler::GraphicsYuv420(const Picture& pic, uint8_t* out) const {
    const std::array<uint8_t, 768> rgb = DacToRgb(pic.dac);
    uint8_t ly[256], lu[256], lv[256];
    for (int k = 0; k < 256; ++k) {
        const Yuv c = RgbToYuv709(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]);
        ly[k] = c.y, lu[k] = c.u, lv[k] = c.v;
    }
    const size_t w = size_t(width_);
    int prev = -1;
    for (int y = 0; y < height_; ++y) {
        uint8_t* dst = out + y * w;
        const int sy = gfx_y_.from[y];
        if (sy == prev) {
            CopyBytes(dst, dst - w, w);
            continue;
        }
        prev = sy;
        const uint8_t* src = pic.pixels.data() + sy * kGfxW;
        for (size_t x = 0; x < w; ++x) dst[x] = ly[src[gfx_x_.from[x]]];
    }
    // Chroma: each source row's horizontal pair sums are made once (rows repeat), and a chroma
    // row whose two source rows equal the previous one's is a copy.
    const size_t cw = w / 2;
    uint8_t* cb = out + w * height_;
    uint8_t* cr = cb + cw * (height_ / 2);
    std::vector<uint16_t> sums(4 * cw);  // two cached source rows: [slot][Cb sums, Cr sums]
    int cached[2] = {-1, -1};
    auto sums_of = [&](int sy, int keep) -> const uint16_t* {
        for (int k = 0; k < 2; ++k) {
            if (cached[k] == sy) return &sums[k * 2 * cw];
        }
        const int slot = keep == cached[0] ? 1 : 0;
        uint16_t* su = &sums[slot * 2 * cw];
        uint16_t* sv = su + cw;
        const uint8_t* src = pic.pixels.data() + sy * kGfxW;
        for (size_t i = 0; i < cw; ++i) {
            const uint8_t a = src[gfx_x_.from[2 * i]], b = src[gfx_x_.from[2 * i + 1]];
            su[i] = static_cast<uint16_t>(lu[a] + lu[b]);
            sv[i] = static_cast<uint16_t>(lv[a] + lv[b]);
        }
        cached[slot] = sy;
        return su;
    };
    int prev0 = -1, prev1 = -1;
    for (int j = 0; j < height_ / 2; ++j) {
        const int s0 = gfx_y_.from[2 * j], s1 = gfx_y_.from[2 * j + 1];
        uint8_t* ub = cb + j * cw;
        uint8_t* vb = cr + j * cw;
        if (s0 == prev0 && s1 == prev1) {
            CopyBytes(ub, ub - cw, cw);
            CopyBytes(vb, vb - cw, cw);
            continue;
        }
        prev0 = s0, prev1 = s1;
        const uint16_t* u0 = sums_of(s0, -1);
        const uint16_t* u1 = sums_of(s1, s0);
        const uint16_t* v0 = u0 + cw;
        const uint16_t* v1 = u1 + cw;
        for (size_t i = 0; i < cw; ++i) {
            ub[i] = static_cast<uint8_t>((u0[i] + u1[i] + 2) >> 2);
            vb[i] = static_cast<uint8_t>((v0[i] + v1[i] + 2) >> 2);
        }
    }
}

void PictureScaler::RgbToYuv420(const uint8_t* rgb, uint8_t* out) const {
    const size_t w = size_t(width_), cw = w / 2;
    uint8_t* cb = out + w * height_;
    uint8_t* cr = cb + cw * (height_ / 2);
    for (int j = 0; j < height_ / 2; ++j) {
        for (size_t i = 0; i < cw; ++i) {
            int su = 0, sv = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const size_t x = 2 * i + dx, y = 2 * size_t(j) + dy;
                    const uint8_t* p = rgb + 3 * (y * w + x);
                    const Yuv c = RgbToYuv709(p[0], p[1], p[2]);
                    out[y * w + x] = c.y;
                    su += c.u, sv += c.v;
                }
            }
            cb[j * cw + i] = static_cast<uint8_t>((su + 2) >> 2);
            cr[j * cw + i] = static_cast<uint8_t>((sv + 2) >> 2);
        }
    }
}

void PictureScaler::ScaleRgb(const uint8_t* src_rgb, int src_w, const Axis& ax, const Axis& ay,
                             uint8_t* out) const {
    const size_t row_bytes = size_t(width_) * 3;
    int64_t prev = -1;
    for (int y = 0; y < height_; ++y) {
        uint8_t* dst = out + y * row_bytes;
        const uint32_t sy = ay.from[y];
        if (sy == prev) {
            CopyBytes(dst, dst - row_bytes, row_bytes);
            continue;
        }
        prev = sy;
        if (sy == kOutside) {
            std::memset(dst, 0, row_bytes);
            continue;
        }
        const uint8_t* src = src_rgb + size_t(sy) * size_t(src_w) * 3;
        for (int x = 0; x < width_; ++x) {
            if (ax.from[x] == kOutside) {
                dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = 0;
                continue;
            }
            const uint8_t* s = src + 3 * size_t(ax.from[x]);
            dst[3 * x] = s[0], dst[3 * x + 1] = s[1], dst[3 * x + 2] = s[2];
        }
    }
}

}  // namespace zb
