// What the program's first text screen holds (from a headless run), and whether a picture of
// the screen shows it, cell for cell in the built-in 9x16 font.
#pragma once
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "backends/sdl/sdl_view.h"
#include "platform/cp866.h"
#include "platform/fonts.h"
#include "support/run_program.h"
#include "x_session.h"

namespace zb::test {

// --- the text the screen should hold -------------------------------------------------------

inline std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
        out += c;
        i += 1 + n;
    }
    return out;
}

// The non-blank rows of the text screen the program waits on after the keys `keys` (a --keys
// list; empty: none), as the headless run prints them (it ends there for want of keys).
inline std::vector<std::string> ExpectedRows(const std::filesystem::path& dir,
                                             const std::string& keys = "") {
    std::vector<std::string> args{"--headless"};
    if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
    const RunResult r = RunProgram(args, dir, false);
    if (r.exit_code < 0) return {};
    std::istringstream in(r.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        std::string cp;
        for (char32_t c : DecodeUtf8(line)) {
            const int b = UnicodeToCp866(c);
            cp += static_cast<char>(b < 0 ? '?' : b);
        }
        cp.resize(80, ' ');
        rows.push_back(cp);
    }
    return rows;
}

// Cells of text row `row` (80x25, 9x16 cells of a 720x400 picture that fills `v` of the shot)
// that do not show the characters of `text`: each cell must be two colours laid out as the
// font's glyph. The window scales by sharp-bilinear, so the screen pixel under a source pixel's
// centre may be a blend with a neighbour (at most a quarter of it): a pixel counts as right
// when it is nearer the colour it should have than the other one.
inline int BadCells(const Shot& s, const ViewRect& v, int row, const std::string& text) {
    const auto font = Font8x16();
    const auto distance = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift : {0, 8, 16}) {
            const int e = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
            d += e * e;
        }
        return d;
    };
    int bad = 0;
    for (int c = 0; c < 80; ++c) {
        const auto ch = static_cast<uint8_t>(text[c]);
        uint32_t lit_px[144], unlit_px[144];
        int nlit = 0, nunlit = 0;
        for (int y = 0; y < 16; ++y) {
            const uint8_t bits = font[ch * 16 + y];
            for (int x = 0; x < 9; ++x) {
                const bool lit =
                    x < 8 ? (bits & (0x80 >> x)) != 0 : (ch >= 0xC0 && ch <= 0xDF && (bits & 1));
                const int sx = c * 9 + x, sy = row * 16 + y;
                const int dx = v.x + int((sx + 0.5) * v.w / 720);
                const int dy = v.y + int((sy + 0.5) * v.h / 400);
                (lit ? lit_px[nlit++] : unlit_px[nunlit++]) = s.At(dx, dy);
            }
        }
        auto majority = [](const uint32_t* px, int n) {
            int best = 0;
            uint32_t colour = 0;
            for (int i = 0; i < n; ++i) {
                int count = 0;
                for (int j = 0; j < n; ++j) count += px[j] == px[i];
                if (count > best) best = count, colour = px[i];
            }
            return colour;
        };
        const uint32_t fg = majority(lit_px, nlit), bg = majority(unlit_px, nunlit);
        int wrong = 0;
        if (nlit > 0 && nunlit > 0) {
            if (fg == bg) wrong += nlit;
            for (int i = 0; i < nlit; ++i)
                wrong += distance(lit_px[i], bg) <= distance(lit_px[i], fg);
            for (int i = 0; i < nunlit; ++i) {
                wrong += distance(unlit_px[i], fg) <= distance(unlit_px[i], bg);
            }
        } else {
            // A blank cell: one colour, but for blends with a neighbouring cell.
            constexpr int kBlend = 3 * 80 * 80;
            for (int i = 0; i < nunlit; ++i) wrong += distance(unlit_px[i], bg) > kBlend;
        }
        if (wrong > 4) ++bad;
    }
    return bad;
}

// Every expected row appears, in order, among the screen's 25 rows, cell for cell.
// `v`: where the 720x400 picture is in the shot.
inline bool ShowsRows(const Shot& s, const ViewRect& v, const std::vector<std::string>& rows,
                      std::string& why) {
    if (v.w < 720 || v.h < 400) {
        why = "window too small to read: " + std::to_string(s.w) + "x" + std::to_string(s.h);
        return false;
    }
    int next = 0;
    for (const std::string& text : rows) {
        while (next < 25 && BadCells(s, v, next, text) > 0) ++next;
        if (next == 25) {
            why = "row not on screen: \"" + text + "\"";
            return false;
        }
        ++next;
    }
    return true;
}

}  // namespace zb::test
