/*
 * Turns UTF-8 text into a coverage mask in two passes. RenderText first loads each glyph, keeps a
 * copy of its bitmap with its position and tracks the extents, then allocates the mask and merges
 * the copies into it. FreeType itself is started on first use and shared, while a font face is
 * opened for each rendering. FitTextSize simply renders repeatedly at smaller sizes.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#ifndef ZB_FONT_DIR
#define ZB_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace zb::packgen {
namespace {

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        // The lead byte tells how many continuation bytes follow, each adding six bits: C3 A9
        // gives 3 * 64 + 0x29 = 0xE9. A sequence cut off by the end of the text yields the bits
        // read so far.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 7);
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) {
            cp = (cp << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
        }
        out.push_back(cp);
    }
    return out;
}

struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType cannot start");
    }
    ~FtLibrary() { FT_Done_FreeType(lib); }
};

struct FtFace {
    FT_Face face = nullptr;
    FtFace(FT_Library lib, const std::string& path) {
        if (FT_New_Face(lib, path.c_str(), 0, &face)) {
            throw std::runtime_error("cannot load font " + path);
        }
    }
    ~FtFace() { FT_Done_Face(face); }
};

FT_Library Library() {
    // The static lives until the program ends, so it outlasts the faces opened by RenderText.
    static FtLibrary lib;
    return lib.lib;
}

}  // namespace

TextMask RenderText(const TextStyle& style, std::string_view utf8) {
    FtFace f(Library(), std::string(ZB_FONT_DIR) + "/" + style.font);
    FT_Face face = f.face;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.pixel_size));
    // Metrics are in 64ths of a pixel and rounded up: 1217 becomes 20. FreeType's descender is
    // negative below the baseline, so it is negated next.
    const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    const std::vector<uint32_t> cps = DecodeUtf8(utf8);

    struct Placed {
        int x, y, w, h, pitch;
        std::vector<uint8_t> bits;
    };
    std::vector<Placed> glyphs;
    long pen = 0;  // 26.6
    FT_UInt prev = 0;
    int min_x = 1 << 30, max_x = -(1 << 30);
    for (uint32_t cp : cps) {
        const FT_UInt gi = FT_Get_Char_Index(face, cp);
        // Kerning needs two known glyphs; prev is 0 before the first one and after a character the
        // font lacks.
        if (prev && gi && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k);
            pen += k.x;
        }
        if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
        const FT_GlyphSlot g = face->glyph;
        Placed p;
        p.x = static_cast<int>(pen >> 6) + g->bitmap_left;
        // bitmap_top counts upwards from the baseline, mask rows count downwards from the
        // ascender.
        p.y = ascender - g->bitmap_top;
        p.w = static_cast<int>(g->bitmap.width);
        p.h = static_cast<int>(g->bitmap.rows);
        p.pitch = g->bitmap.pitch;
        // The face's glyph slot is reused by the next load, so the pixels are copied. Rows may be
        // padded, hence pitch and not width.
        p.bits.assign(g->bitmap.buffer,
                      g->bitmap.buffer + static_cast<size_t>(p.h) * std::abs(p.pitch));
        // A space has no bitmap: it moves the pen but does not widen the extents.
        if (p.w > 0) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x + p.w);
        }
        glyphs.push_back(std::move(p));
        pen += g->advance.x + style.spacing * 64;
        prev = gi;
    }
    TextMask out;
    // No glyph had any width, so the extents were never set and an empty mask is returned.
    if (min_x > max_x) return out;
    out.baseline = ascender;
    int top = 0, bottom = ascender + descender;
    for (const Placed& p : glyphs) {
        // An accent may rise above the ascender and get a negative row; the mask then grows
        // upwards, and the baseline moves down with it.
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y + p.h);
    }
    out.baseline -= top;
    out.mask = Mask(max_x - min_x, bottom - top);
    for (const Placed& p : glyphs) {
        for (int y = 0; y < p.h; ++y) {
            for (int x = 0; x < p.w; ++x) {
                const float a = p.bits[static_cast<size_t>(y) * std::abs(p.pitch) + x] / 255.f;
                float& d = out.mask.at(p.x - min_x + x, p.y - top + y);
                // Kerned glyph boxes can overlap; the maximum keeps a blank corner from erasing a
                // neighbour's ink.
                d = std::max(d, a);
            }
        }
    }
    if (style.tight) {
        int first = out.mask.h, last = -1;
        for (int y = 0; y < out.mask.h; ++y) {
            for (int x = 0; x < out.mask.w; ++x) {
                if (out.mask.at(x, y) > 0) first = std::min(first, y), last = std::max(last, y);
            }
        }
        if (last >= first) {
            Mask cropped(out.mask.w, last - first + 1);
            for (int y = first; y <= last; ++y) {
                for (int x = 0; x < out.mask.w; ++x) cropped.at(x, y - first) = out.mask.at(x, y);
            }
            out.mask = std::move(cropped);
            out.baseline -= first;
        }
    }
    return out;
}

int FitTextSize(TextStyle style, std::string_view utf8, int max_w, int max_h, int max_size) {
    // Size 6 is the fallback and is returned without being measured.
    for (int s = max_size; s > 6; --s) {
        style.pixel_size = s;
        const TextMask m = RenderText(style, utf8);
        if (m.mask.w <= max_w && m.mask.h <= max_h) return s;
    }
    return 6;
}

}  // namespace zb::packgen
