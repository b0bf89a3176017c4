#include "preview.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "palettes.h"
#include "text.h"

namespace zb::packgen {
namespace {

constexpr int kCellW = 320, kCellH = 256, kLabelH = 16, kCols = 4;

struct Sheet {
    int w, h;
    std::vector<uint8_t> rgb;
    // The fill value 40 is also the caption's background level in Draw, so soft letter edges fade
    // into the sheet.
    Sheet(int width, int height)
        : w(width), h(height), rgb(static_cast<size_t>(width) * height * 3, 40) {}
    void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    }
};

void Draw(Sheet& s, int cell, const Indexed& img, const Pal6& pal, const std::string& label) {
    // Cell 5, for example, is column 1 of row 1 and starts at (320, 272), since a row is 256 + 16
    // pixels high.
    const int ox = (cell % kCols) * kCellW, oy = (cell / kCols) * (kCellH + kLabelH);
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            const int i = img.at(x, y);
            s.Put(ox + x, oy + y, To8Bit(pal[3 * i]), To8Bit(pal[3 * i + 1]),
                  To8Bit(pal[3 * i + 2]));
        }
    }
    // The caption goes right under its own picture (pictures are 200 or 256 rows tall).
    const TextMask t = RenderText({"DejaVuSans.ttf", 11, 0}, label);
    for (int y = 0; y < t.mask.h; ++y) {
        for (int x = 0; x < t.mask.w; ++x) {
            const auto v = static_cast<uint8_t>(40 + 215 * t.mask.at(x, y));
            s.Put(ox + 4 + x, oy + img.h + 2 + y, v, v, v);
        }
    }
}

// Keyed copy of a whole frame, like the show's transparent copy (byte pairs with a zero key).
void Overlay(Indexed& dst, const Indexed& src, uint8_t key) {
    // A pair is skipped only when both pixels are the key, so a key pixel beside a drawn one is
    // copied too. Both images must have the same size, because src is indexed by dst's length.
    for (size_t i = 0; i + 1 < dst.px.size(); i += 2) {
        if (src.px[i] != key || src.px[i + 1] != key) {
            dst.px[i] = src.px[i];
            dst.px[i + 1] = src.px[i + 1];
        }
    }
}

void WritePng(const Sheet& s, const std::filesystem::path& file) {
    FILE* f = std::fopen(file.string().c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so the structs and the file are
    // released here before the exception leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("PNG encoding failed");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.w), static_cast<png_uint_32>(s.h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s.h; ++y) {
        png_write_row(png, const_cast<png_bytep>(&s.rgb[static_cast<size_t>(y) * s.w * 3]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace

void MeltPass(Indexed& img) {
    // The loops stop one pixel short of a 320x200 frame, so the four neighbours exist and the
    // border stays fixed. Working in place matters: the upper and left neighbours already hold
    // this pass's values, the lower and right ones the previous pass's.
    for (int y = 1; y <= 198; ++y) {
        for (int x = 1; x <= 318; ++x) {
            const int sum =
                img.at(x, y - 1) + img.at(x, y + 1) + img.at(x + 1, y) + img.at(x - 1, y);
            // The average is rounded down and raised by one: 10, 10, 11 and 12 sum to 43 and give
            // 11. An average of 254 would reach 255 and wraps to 0, which keeps 255 free for the
            // white text.
            const int a = (sum >> 2) + 1;
            img.at(x, y) = static_cast<uint8_t>(a >= 255 ? 0 : a);
        }
    }
}

void WritePreview(const PackPictures& p, const std::filesystem::path& png_file) {
    const int cells = 16;
    Sheet sheet(kCols * kCellW, ((cells + kCols - 1) / kCols) * (kCellH + kLabelH));
    int cell = 0;
    Draw(sheet, cell++, p.storm.img, WithStormDotRamp(p.storm.pal), "storm.pcx (storm palette)");
    {
        Indexed frame(320, 200, 0);
        for (int y = 0; y < p.presents.img.h; ++y) {
            for (int x = 0; x < p.presents.img.w; ++x) {
                const uint8_t v = p.presents.img.at(x, y);
                if (v != 64) frame.at(80 + x, 71 + y) = v;
            }
        }
        Draw(sheet, cell++, frame, PresentsPalette(), "presents.bmp at (80,71), key 64");
    }
    {
        Indexed logo = p.logo.img;
        const TextMask t =
            RenderText({"DejaVuSansMono-Bold.ttf", 14, 0}, "Ticker lit colour 255 >>>");
        for (int y = 0; y < t.mask.h && 184 + y < 200; ++y) {
            for (int x = 0; x < t.mask.w && x < 320; ++x) {
                // One palette entry is lit, so the soft coverage is cut at one half instead of
                // blended.
                if (t.mask.at(x, y) >= 0.5f) logo.at(x, 184 + y) = 255;
            }
        }
        Draw(sheet, cell++, logo, p.logo.pal, "logo.pcx with a ticker line");
    }
    const Greetings& g = p.greetings;
    Draw(sheet, cell++, g.background, g.pal, "greetz.pcx (greetz1 palette)");
    {
        Indexed melt = g.background;
        // These are running totals: the second greeting adds 140 passes to the 60 already done.
        const int shown_at[5] = {60, 200, 360, 520, 760};
        int done = 0;
        for (int k = 0; k < 5; ++k) {
            while (done < shown_at[k]) MeltPass(melt), ++done;
            // The text goes onto a copy; drawn into melt itself, it would be smeared by the later
            // passes.
            Indexed mix = melt;
            Overlay(mix, g.texts[k], 0);
            Draw(sheet, cell++, mix, g.pal,
                 "greetz" + std::to_string(k + 1) + ".pcx over melt pass " + std::to_string(done));
        }
    }
    Draw(sheet, cell++, p.ripple.img, p.ripple.pal, "pic.pcx");
    {
        // One rippled frame, as the wobble scene draws it.
        Indexed r = p.ripple.img;
        // The offsets reach 3 pixels either way, so these bounds keep reads within rows 0..199 and
        // columns 0..319. Reading from the unrippled picture keeps already moved pixels from being
        // moved again.
        for (int y = 3; y <= 196; ++y) {
            for (int x = 3; x <= 316; ++x) {
                auto tab = [](int i) {
                    // The wave repeats every 40 pixels: index 0 gives 3, index 10 gives 0 and
                    // index 20 gives -3.
                    return static_cast<int>(std::lround(3 * std::cos(i * 3.14159265358979 / 20)));
                };
                r.at(x, y) = p.ripple.img.at(x + tab(x), y + tab(y));
            }
        }
        Draw(sheet, cell++, r, p.ripple.pal, "pic.pcx rippled");
    }
    Draw(sheet, cell++, p.swap.img, PresentsPalette(), "swap.bmp (dots palette)");
    {
        // The closing picture over a frame of the texture, shown with its own palette.
        Indexed under(320, 200);
        // The texture is sampled at double step with a slant; & 255 wraps the coordinates and
        // relies on its 256x256 size.
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x)
                under.at(x, y) = p.swap.img.at((x * 2) & 255, (y * 2 + x) & 255);
        }
        Indexed frame = under;
        for (int y = 1; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t v = p.end.img.at(x, y);
                // Entries 0 and 14 both count as holes through which the texture stays visible.
                if (v != 0 && v != 14) frame.at(x, y) = v;
            }
        }
        Draw(sheet, cell++, frame, p.end.pal, "end.bmp over a texture frame");
        // The same texture without the picture on top makes any entry that differs between the two
        // palettes easy to spot.
        Draw(sheet, cell++, under, p.end.pal, "texture frame in the end palette");
    }
    WritePng(sheet, png_file);
}

void WriteIcon(const PackPictures& p, const std::filesystem::path& png_file, int size) {
    if (size < kMinIconSize || size > kMaxIconSize)
        throw std::runtime_error("icon size " + std::to_string(size) + " out of range");
    // The rotozoom's "Z" plate: the top-left 64x64 tile of its texture, in its own palette,
    // resampled to size x size with a box filter. In units of 1 / (64 * size) of the icon's
    // side, a tile pixel is `size` units wide and an icon pixel 64: each icon pixel is the
    // mean of the tile pixels under it, weighted by the area they cover (a whole multiple of
    // 64 repeats tile pixels exactly).
    constexpr int kTile = 64;
    Sheet icon(size, size);
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            long sum[3] = {0, 0, 0};
            for (int ty = oy * kTile / size; ty < kTile && ty * size < (oy + 1) * kTile; ++ty) {
                const int hy =
                    std::min((ty + 1) * size, (oy + 1) * kTile) - std::max(ty * size, oy * kTile);
                for (int tx = ox * kTile / size; tx < kTile && tx * size < (ox + 1) * kTile; ++tx) {
                    const int wx = std::min((tx + 1) * size, (ox + 1) * kTile) -
                                   std::max(tx * size, ox * kTile);
                    const int i = p.swap.img.at(tx, ty);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += long{wx} * hy * To8Bit(p.swap.pal[3 * i + k]);
                }
            }
            constexpr long kArea = long{kTile} * kTile;
            icon.Put(ox, oy, static_cast<uint8_t>((sum[0] + kArea / 2) / kArea),
                     static_cast<uint8_t>((sum[1] + kArea / 2) / kArea),
                     static_cast<uint8_t>((sum[2] + kArea / 2) / kArea));
        }
    }
    WritePng(icon, png_file);
}

}  // namespace zb::packgen
