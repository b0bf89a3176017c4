// The generated pictures: file layouts as the readers expect them, and the constraints each
// scene puts on its pictures (colour ranges, transparent values, shared palettes).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "pack_files.h"
#include "palettes.h"

namespace zb::test {
namespace {

// A value-returning function cannot use ASSERT, so a failed decode is reported and the test goes
// on with whatever was filled in.
Decoded Pcx(const std::string& path) {
    Decoded d;
    EXPECT_TRUE(DecodePcx(PackByPath().at(path), d)) << path;
    return d;
}
Decoded Bmp(const std::string& path) {
    Decoded d;
    EXPECT_TRUE(DecodeBmp(PackByPath().at(path), d)) << path;
    return d;
}
// Drops the low two bits of each component, so 255 becomes 63. Palettes compared in this form may
// differ in those bits.
std::array<uint8_t, 768> To6(const std::array<uint8_t, 768>& pal8) {
    std::array<uint8_t, 768> p{};
    for (size_t i = 0; i < 768; ++i) p[i] = pal8[i] >> 2;
    return p;
}

struct LayoutCase {
    const char* path;
    int w, h;
};
// GoogleTest finds this by argument type and prints the path instead of the raw bytes of the
// struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.path;
}
// "stuff/storm.pcx" -> "storm_pcx"
std::string LayoutName(const ::testing::TestParamInfo<LayoutCase>& info) {
    // Cuts off the six characters of "stuff/", so every case path must begin with that directory.
    // The dot is replaced because test names may hold only letters, digits and underscores.
    std::string name = std::string(info.param.path).substr(6);
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

class PcxLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PcxLayout, DecodesLineByLineWithinTheReaderLimits) {
    const auto& file = PackByPath().at(GetParam().path);
    Decoded d;
    ASSERT_TRUE(DecodePcx(file, d));
    EXPECT_EQ(d.w, GetParam().w);
    EXPECT_EQ(d.h, GetParam().h);
    // The decoder accepts a run that crosses a line end and merely records it, so it has to be
    // checked here.
    EXPECT_TRUE(d.lines_separate);
    EXPECT_EQ(file[2], 1) << "run-length encoding";
    // 897 is the 128-byte header plus the 769 bytes of palette and marker, which leaves the
    // run-length data.
    EXPECT_LE(file.size() - 897, 64000u) << "compressed pixels the reader refuses";
}

INSTANTIATE_TEST_SUITE_P(Pack, PcxLayout,
                         ::testing::Values(LayoutCase{"stuff/storm.pcx", 320, 200},
                                           LayoutCase{"stuff/logo.pcx", 320, 200},
                                           LayoutCase{"stuff/greetz.pcx", 320, 200},
                                           LayoutCase{"stuff/greetz1.pcx", 320, 200},
                                           LayoutCase{"stuff/greetz2.pcx", 320, 200},
                                           LayoutCase{"stuff/greetz3.pcx", 320, 200},
                                           LayoutCase{"stuff/greetz4.pcx", 320, 200},
                                           LayoutCase{"stuff/greetz5.pcx", 320, 200},
                                           LayoutCase{"stuff/empty.pcx", 320, 200},
                                           LayoutCase{"stuff/pic.pcx", 320, 200}),
                         LayoutName);

class BmpLayout : public ::testing::TestWithParam<LayoutCase> {};

// The offsets are checked inside DecodeBmp, which returns false when the header, the table
// position or the file size does not fit. Only the dimensions are left to compare.
TEST_P(BmpLayout, HasTheFixedOffsetsAndSize) {
    Decoded d;
    ASSERT_TRUE(DecodeBmp(PackByPath().at(GetParam().path), d));
    EXPECT_EQ(d.w, GetParam().w);
    EXPECT_EQ(d.h, GetParam().h);
}

INSTANTIATE_TEST_SUITE_P(Pack, BmpLayout,
                         ::testing::Values(LayoutCase{"stuff/storm.bmp", 320, 200},
                                           LayoutCase{"stuff/logo.bmp", 320, 200},
                                           LayoutCase{"stuff/presents.bmp", 180, 22},
                                           LayoutCase{"stuff/swap.bmp", 256, 256},
                                           LayoutCase{"stuff/end.bmp", 320, 200}),
                         LayoutName);

TEST(PackPictures, PcxAndBmpPairsHoldTheSamePictureAndPalette) {
    for (const char* name : {"stuff/storm", "stuff/logo"}) {
        const Decoded pcx = Pcx(std::string(name) + ".pcx");
        const Decoded bmp = Bmp(std::string(name) + ".bmp");
        // Both decoders give the top row first, so the pixels compare directly although the BMP
        // stores its rows bottom-up.
        EXPECT_EQ(pcx.px, bmp.px) << name;
        EXPECT_EQ(pcx.pal8, bmp.pal8) << name;
    }
}

TEST(PackPictures, StormLeavesBlackLanesAndTheDotColoursFree) {
    const Decoded d = Pcx("stuff/storm.pcx");
    long black = 0;
    for (uint8_t v : d.px) {
        ASSERT_LE(v, 191) << "colour the dots behind the picture would draw over";
        black += v == 0;
    }
    // Of 64000 pixels, more than 12800 and fewer than 51200 must be black, which leaves room for
    // both the dots and the picture.
    EXPECT_GT(black, 64000 / 5) << "too little black for the dots to show";
    EXPECT_LT(black, 64000 * 4 / 5);
    // The OR of the three components is zero only when each of them is.
    EXPECT_EQ(d.pal8[0] | d.pal8[1] | d.pal8[2], 0) << "entry 0 must be black";
}

TEST(PackPictures, PresentsStaysAboveTheDotColoursOnItsKey) {
    const Decoded d = Bmp("stuff/presents.bmp");
    long key = 0;
    for (uint8_t v : d.px) {
        ASSERT_TRUE(v >= 51) << "value " << int(v) << " the dots would draw over or erase";
        key += v == 64;
    }
    // The key value 64 must occur, but not everywhere, or there would be nothing transparent or
    // nothing to see.
    EXPECT_GT(key, 0);
    EXPECT_LT(key, static_cast<long>(d.px.size()));
    EXPECT_EQ(To6(d.pal8), packgen::PresentsPalette());
}

TEST(PackPictures, LogoKeepsTheTickerStripBlackAndColour255Bright) {
    const Decoded d = Pcx("stuff/logo.pcx");
    // The strip is the bottom 16 rows, 184 to 199, over the full width.
    for (int y = 184; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) ASSERT_EQ(d.px[y * 320 + x], 0) << x << "," << y;
    }
    const auto p = To6(d.pal8);
    EXPECT_EQ(p[0] | p[1] | p[2], 0);
    // Entry 255 starts at byte 765. Its three 6-bit components can add up to 189 at most, so 150
    // asks for an average of 50.
    EXPECT_GE(p[765] + p[766] + p[767], 150) << "ticker colour 255 too dark";
    long lit = 0;
    for (uint8_t v : d.px) lit += v != 0;
    EXPECT_GT(lit, 64000 / 10) << "the logo is nearly empty";
}

TEST(PackPictures, GreetingsShareOneSmoothCyclicPalette) {
    const Decoded bg = Pcx("stuff/greetz.pcx");
    const auto pal = To6(bg.pal8);
    // The melt's values 0..254 form a loop without jumps.
    for (int i = 0; i <= 254; ++i) {
        // Entry 254 is followed by entry 0, since 255 % 255 is 0. This closes the loop and leaves
        // out entry 255, the lettering colour, which may differ sharply from its neighbours.
        const int j = (i + 1) % 255;
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(std::abs(pal[3 * i + c] - pal[3 * j + c]), 3) << "entry " << i;
        }
    }
    for (uint8_t v : bg.px) ASSERT_NE(v, 255) << "the lettering colour in the background";
    for (int k = 1; k <= 5; ++k) {
        const std::string path = "stuff/greetz" + std::to_string(k) + ".pcx";
        const Decoded t = Pcx(path);
        // The full 8-bit palettes must match, so a text picture can be shown under the
        // background's palette without changing a colour.
        EXPECT_EQ(t.pal8, bg.pal8) << path;
        std::set<uint8_t> used(t.px.begin(), t.px.end());
        EXPECT_TRUE(used.count(0) && used.count(255)) << path;
        EXPECT_LE(used.size(), 3u) << path << ": text, rim and the transparent 0 only";
    }
    const Decoded empty = Pcx("stuff/empty.pcx");
    EXPECT_TRUE(std::all_of(empty.px.begin(), empty.px.end(), [](uint8_t v) { return v == 0; }));
}

TEST(PackPictures, EndPictureShowsTheTextureInItsOwnColoursThroughItsWindow) {
    const Decoded end = Bmp("stuff/end.bmp");
    const Decoded swap = Bmp("stuff/swap.bmp");
    const auto dots = packgen::PresentsPalette();
    EXPECT_EQ(To6(swap.pal8), dots);
    // Collects the values the texture uses and adds 0 to 63 whether or not they occur in it. Both
    // checks below work on this set.
    std::set<uint8_t> texture(swap.px.begin(), swap.px.end());
    for (int i = 0; i <= 63; ++i) texture.insert(static_cast<uint8_t>(i));
    const auto p = To6(end.pal8);
    for (uint8_t i : texture) {
        // These entries must have the same colours in both palettes, or the texture would change
        // colour under the end picture's palette.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p[3 * i + c], dots[3 * i + c]) << "entry " << int(i);
    }
    long window = 0;
    for (uint8_t v : end.px) {
        // Value 0 is the window, so it is counted and skipped before the set is consulted. Since 0
        // is in the set, it would otherwise fail the check below.
        if (v == 0) {
            ++window;
            continue;
        }
        // An opaque pixel of value 40 fails even if the texture never uses 40, because the whole
        // range up to 63 is reserved.
        ASSERT_EQ(texture.count(v), 0u) << "opaque pixel in a texture entry " << int(v);
    }
    EXPECT_GT(window, 0);
    // The window may cover at most 21332 pixels, just under a third of the screen.
    EXPECT_LT(window, 64000 / 3);
}

TEST(PackPictures, RipplePictureUsesItsOwnPalette) {
    const Decoded d = Pcx("stuff/pic.pcx");
    std::set<uint8_t> used(d.px.begin(), d.px.end());
    // More than half of the 256 possible values must occur.
    EXPECT_GT(used.size(), 128u) << "a picture, not a few flat colours";
}

}  // namespace
}  // namespace zb::test
