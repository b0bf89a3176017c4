// The glyph tables of the emulated video ROM, as generated from the console fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "platform/fonts.h"

namespace zb {
namespace {

std::vector<uint8_t> Glyph16(int code) {
    auto f = Font8x16();
    return {f.begin() + code * 16, f.begin() + code * 16 + 16};
}
std::vector<uint8_t> Glyph8(int code) {
    auto f = Font8x8();
    return {f.begin() + code * 8, f.begin() + code * 8 + 8};
}
// A glyph as a set key, at its fixed size (GCC 12 at -O3 gives a false -Wstringop-overread for
// ordering byte vectors).
template <size_t N>
std::array<uint8_t, N> Key(const std::vector<uint8_t>& g) {
    std::array<uint8_t, N> key{};
    std::copy_n(g.begin(), std::min(N, g.size()), key.begin());
    return key;
}
bool Blank(const std::vector<uint8_t>& g) {
    for (uint8_t row : g) {
        if (row) return false;
    }
    return true;
}

TEST(Fonts, BlankCodesAreBlankAndEveryOtherCodeHasAGlyph) {
    for (int code = 0; code < 256; ++code) {
        const bool blank = code == 0 || code == 0x20 || code == 0xFF;
        EXPECT_EQ(Blank(Glyph16(code)), blank) << "8x16 code " << std::hex << code;
        EXPECT_EQ(Blank(Glyph8(code)), blank) << "8x8 code " << std::hex << code;
    }
}

TEST(Fonts, LettersAreDistinct) {
    // Latin and Cyrillic letters in both cases: every glyph is distinct from every other.
    std::vector<int> codes;
    for (int c = 'A'; c <= 'Z'; ++c) codes.push_back(c);
    for (int c = 'a'; c <= 'z'; ++c) codes.push_back(c);
    for (int c = '0'; c <= '9'; ++c) codes.push_back(c);
    std::set<std::array<uint8_t, 16>> latin16;
    std::set<std::array<uint8_t, 8>> latin8;
    for (int c : codes) {
        EXPECT_TRUE(latin16.insert(Key<16>(Glyph16(c))).second) << "8x16 duplicate " << char(c);
        EXPECT_TRUE(latin8.insert(Key<8>(Glyph8(c))).second) << "8x8 duplicate " << char(c);
    }
    // Cyrillic capitals 80..9F, small letters A0..AF and E0..EF (some capitals look like Latin
    // ones, so they are compared among themselves).
    std::set<std::array<uint8_t, 16>> cyr16;
    for (int c = 0x80; c <= 0xAF; ++c) EXPECT_TRUE(cyr16.insert(Key<16>(Glyph16(c))).second) << c;
    for (int c = 0xE0; c <= 0xEF; ++c) EXPECT_TRUE(cyr16.insert(Key<16>(Glyph16(c))).second) << c;
    // De (84) has no Latin look-alike; ya (9F) neither.
    for (int cyr : {0x84, 0x9F, 0xA4}) {
        EXPECT_EQ(latin16.count(Key<16>(Glyph16(cyr))), 0u) << std::hex << cyr;
        EXPECT_EQ(latin8.count(Key<8>(Glyph8(cyr))), 0u) << std::hex << cyr;
    }
}

TEST(Fonts, BoxDrawingReachesTheCellEdges) {
    // C4 is one horizontal line across all eight columns; B3 one vertical line through all rows;
    // CD two horizontal lines; DB the full block.
    for (const auto& g : {Glyph16(0xC4), Glyph8(0xC4)}) {
        int full = 0, other = 0;
        for (uint8_t row : g) {
            full += row == 0xFF;
            other += row != 0 && row != 0xFF;
        }
        EXPECT_EQ(full, 1);
        EXPECT_EQ(other, 0);
    }
    for (const auto& g : {Glyph16(0xB3), Glyph8(0xB3)}) {
        for (uint8_t row : g) EXPECT_EQ(row, g[0]);
        EXPECT_NE(g[0], 0);
    }
    int lines = 0;
    for (uint8_t row : Glyph16(0xCD)) lines += row == 0xFF;
    EXPECT_EQ(lines, 2);
    for (uint8_t row : Glyph16(0xDB)) EXPECT_EQ(row, 0xFF);
}

// Rows that hold lit pixels, as a range [first, last]; {-1, -1} when blank.
std::pair<int, int> LitRows(const std::vector<uint8_t>& g) {
    int first = -1, last = -1;
    for (int y = 0; y < int(g.size()); ++y) {
        if (!g[y]) continue;
        if (first < 0) first = y;
        last = y;
    }
    return {first, last};
}

TEST(Fonts, PunctuationSitsWhereItsCodeSays) {
    // A table shifted by a code or two would put these shapes out of place.
    for (const auto& g : {Glyph16('_'), Glyph8('_')}) {
        EXPECT_GE(LitRows(g).first, int(g.size()) * 3 / 4);
    }
    for (const auto& g : {Glyph16('.'), Glyph8('.')}) {
        EXPECT_GE(LitRows(g).first, int(g.size()) / 2);
    }
    for (const auto& g : {Glyph16('-'), Glyph8('-')}) {
        const auto [first, last] = LitRows(g);
        EXPECT_GT(first, int(g.size()) / 4);
        EXPECT_LT(last, int(g.size()) * 3 / 4);
        EXPECT_LE(last - first, 1);
    }
    for (const auto& g : {Glyph16('\''), Glyph8('\'')}) {
        EXPECT_LT(LitRows(g).second, int(g.size()) / 2);
    }
}

TEST(Fonts, SmallFontIsItsOwnDrawing) {
    // The 8x8 'A' is not the top half of the 8x16 one.
    const auto a8 = Glyph8('A');
    const auto a16 = Glyph16('A');
    EXPECT_NE(a8, std::vector<uint8_t>(a16.begin(), a16.begin() + 8));
    EXPECT_NE(a8, std::vector<uint8_t>(a16.begin() + 8, a16.end()));
}

}  // namespace
}  // namespace zb
