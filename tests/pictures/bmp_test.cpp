// The BMP readers: colour table to DAC, pixel bytes into a ring buffer with the spinner, and
// the two bottom-up drawing routines with their transparent values and clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/frame.h"
#include "pictures/bmp.h"
#include "platform/console.h"
#include "platform/machine_profile.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"
#include "support/machine_fixture.h"
#include "support/picture_files.h"
#include "support/text_screen.h"

namespace zb::test {
namespace {

// A BMP as the readers see it: 54 unread header bytes, the colour table, the pixel bytes.
std::vector<uint8_t> BmpBytes(const std::vector<uint8_t>& table,
                              const std::vector<uint8_t>& pixels) {
    return BmpFile{.header_fill = 0x42, .table = table, .pixels = pixels, .size = {}}.Bytes();
}

class BmpTest : public MachineTest {
  protected:
    std::string SpinnerRow() const { return TextScreenReader(machine).Chars(2, 0, 14); }
    std::array<uint8_t, 3> Dac(int i) const {
        const auto& d = machine.vga.dac.rgb;
        return {d[3 * i], d[3 * i + 1], d[3 * i + 2]};
    }
};

TEST_F(BmpTest, PaletteDropsTheLowTwoBitsInRgbOrder) {
    std::vector<uint8_t> table(1024);
    for (int i = 0; i < 1024; ++i) table[i] = static_cast<uint8_t>(i * 13 + 5);
    table[4 * 7 + 0] = 8, table[4 * 7 + 1] = 129, table[4 * 7 + 2] = 255;  // blue, green, red
    SetFiles({{"stuff/end.bmp", BmpBytes(table, {})}});
    LoadBmpPalette("stuff\\end.bmp");
    EXPECT_EQ(Dac(7), (std::array<uint8_t, 3>{63, 32, 2}));
    for (int i = 0; i < 256; ++i) {
        const std::array<uint8_t, 3> want{static_cast<uint8_t>(table[4 * i + 2] >> 2),
                                          static_cast<uint8_t>(table[4 * i + 1] >> 2),
                                          static_cast<uint8_t>(table[4 * i] >> 2)};
        EXPECT_EQ(Dac(i), want) << i;
    }
    EXPECT_TRUE(machine.dos.open_files.empty());
}

TEST_F(BmpTest, PaletteFromShortFileRepeatsLastComponents) {
    // Entries 0 and 1 whole, then blue and green of entry 2; the file ends before its red.
    const BmpFile file{.table = {40, 80, 120, 0, 4, 8, 12, 0, 200, 220}, .pixels = {}, .size = 64};
    SetFiles({{"stuff/x.bmp", file.Bytes()}});
    LoadBmpPalette("stuff\\x.bmp");
    EXPECT_EQ(Dac(0), (std::array<uint8_t, 3>{30, 20, 10}));
    EXPECT_EQ(Dac(1), (std::array<uint8_t, 3>{3, 2, 1}));
    for (int i = 2; i < 256; ++i) EXPECT_EQ(Dac(i), (std::array<uint8_t, 3>{3, 55, 50})) << i;
}

TEST_F(BmpTest, PaletteOfMissingFileIsBlack) {
    machine.vga.dac.rgb.fill(33);
    LoadBmpPalette("stuff\\missing.bmp");
    EXPECT_TRUE(std::all_of(machine.vga.dac.rgb.begin(), machine.vga.dac.rgb.end(),
                            [](uint8_t c) { return c == 0; }));
}

class RingTest : public BmpTest {
  protected:
    RingTest() : ring_(GetMem(65536)) { std::memset(ring_, 0xEE, 65536); }
    ~RingTest() override { FreeMem(ring_, 65536); }
    Seg ring_;
};

TEST_F(RingTest, PresentsReadFillsPositionsOneTo3960) {
    std::vector<uint8_t> pixels(3960);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 256);
    SetFiles({{"stuff/presents.bmp", BmpBytes({}, pixels)}});
    ReadBmpPixels(179, 22, "stuff\\presents.bmp", ring_);
    EXPECT_EQ(gBmp.SharedCounter, 3961);
    EXPECT_EQ(ring_[0], 0xEE);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), ring_ + 1));
    EXPECT_TRUE(std::all_of(ring_ + 3961, ring_ + 65536, [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(SpinnerRow(), "Preloading...|");
    EXPECT_EQ(ConWhereX(), 15);
    EXPECT_EQ(ConWhereY(), 3);
    EXPECT_TRUE(machine.dos.open_files.empty());
}

TEST_F(RingTest, FullTextureWrapsToPositionZero) {
    std::vector<uint8_t> pixels(65536);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i ^ (i >> 8));
    SetFiles({{"stuff/swap.bmp", BmpBytes({}, pixels)}});
    ReadBmpPixels(256, 256, "stuff\\swap.bmp", ring_);
    EXPECT_EQ(gBmp.SharedCounter, 65793);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end() - 1, ring_ + 1));
    EXPECT_EQ(ring_[0], pixels[65535]);
}

// A short file: the spinner shows one text per byte read and none from the first failed read
// on; the counting still runs to the end. 15 reads are asked for (Width 4, Height 3); had the
// spinner gone on, it would end on "Preloading.../".
struct ShortReadCase {
    size_t pixel_bytes;
    std::string spinner;  // the text row 3 shows afterwards
};
void PrintTo(const ShortReadCase& c, std::ostream* os) {
    *os << c.pixel_bytes << " bytes";
}

class ShortReadTest : public RingTest, public ::testing::WithParamInterface<ShortReadCase> {};

TEST_P(ShortReadTest, SpinnerStopsAtFirstFailedRead) {
    const ShortReadCase& c = GetParam();
    std::vector<uint8_t> pixels(c.pixel_bytes);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
    SetFiles({{"stuff/x.bmp", BmpBytes({}, pixels)}});
    ReadBmpPixels(4, 3, "stuff\\x.bmp", ring_);
    EXPECT_EQ(gBmp.SharedCounter, 16);
    EXPECT_EQ(SpinnerRow(), c.spinner);
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(ConWhereY(), 3);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), ring_ + 1));
    EXPECT_TRUE(
        std::all_of(ring_ + 1 + c.pixel_bytes, ring_ + 65536, [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(ring_[0], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(
    Spinner, ShortReadTest,
    ::testing::Values(ShortReadCase{0, std::string(14, ' ')}, ShortReadCase{1, "Preloading...\\"},
                      ShortReadCase{2, "Preloading...-"}, ShortReadCase{4, "Preloading...|"},
                      ShortReadCase{5, "Preloading...\\"}),
    [](const auto& info) { return std::to_string(info.param.pixel_bytes) + "_bytes"; });

// On the zero-cost machine the pixel bytes are read in blocks and only the last spinner text is
// written; the buffer, the counter, the text screen, the cursor and the file table must end as
// the byte-by-byte reads of a period machine leave them: short files (a failed read at the
// start, inside the first block, on a block's end, after it, the last one), a full ring that wraps,
// no buffer, no file, no rows at all.
struct AtOnceCase {
    const char* name;
    uint16_t width;
    int16_t height;
    int64_t pixel_bytes;  // -1: no file
    bool buffer;
};
void PrintTo(const AtOnceCase& c, std::ostream* os) {
    *os << c.name;
}
class AtOnceTest : public RingTest, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(AtOnceTest, ReadsInBlocksEndAsTheByteByByteReads) {
    const AtOnceCase& c = GetParam();
    if (c.pixel_bytes >= 0) {
        std::vector<uint8_t> pixels(static_cast<size_t>(c.pixel_bytes));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 7 + i / 251);
        SetFiles({{"stuff/x.bmp", BmpBytes({}, pixels)}});
    }
    ConTextColor(14);
    ConGotoXY(30, 7);
    ConWrite("before");
    const std::vector<uint8_t> text(machine.vga.text.get(), machine.vga.text.get() + 8000);
    struct End {
        std::vector<uint8_t> ring, text;
        int32_t counter;
        int x, y;
        size_t open_files;
    };
    const auto run = [&](const MachineProfile& profile) {
        machine.profile = &profile;
        std::memset(ring_, 0xEE, 65536);
        std::copy(text.begin(), text.end(), machine.vga.text.get());
        ConGotoXY(36, 7);
        ReadBmpPixels(c.width, c.height, "stuff\\x.bmp", c.buffer ? ring_ : nullptr);
        return End{{ring_, ring_ + 65536},
                   {machine.vga.text.get(), machine.vga.text.get() + 8000},
                   gBmp.SharedCounter,
                   ConWhereX(),
                   ConWhereY(),
                   machine.dos.open_files.size()};
    };
    const MachineProfile* period = FindMachineProfile(kDefaultMachine);
    ASSERT_NE(period, nullptr);
    ASSERT_FALSE(period->instant);
    const End plain = run(*period);
    const End at_once = run(InstantMachine());
    EXPECT_TRUE(plain.ring == at_once.ring);
    EXPECT_TRUE(plain.text == at_once.text);
    EXPECT_EQ(plain.counter, at_once.counter);
    EXPECT_EQ(plain.x, at_once.x);
    EXPECT_EQ(plain.y, at_once.y);
    EXPECT_EQ(at_once.open_files, 0u);
    EXPECT_EQ(plain.open_files, 0u);
}

INSTANTIATE_TEST_SUITE_P(Spinner, AtOnceTest,
                         ::testing::Values(AtOnceCase{"empty_file", 4, 3, 0, true},
                                           AtOnceCase{"short_in_first_block", 320, 20, 1000, true},
                                           AtOnceCase{"short_at_block_end", 320, 20, 4096, true},
                                           AtOnceCase{"short_after_blocks", 320, 20, 5000, true},
                                           AtOnceCase{"last_read_fails", 4, 3, 14, true},
                                           AtOnceCase{"whole", 179, 22, 3960, true},
                                           AtOnceCase{"whole_three_spins", 2, 1, 3, true},
                                           AtOnceCase{"ring_wraps", 319, 256, 81920, true},
                                           AtOnceCase{"no_buffer", 100, 10, 1010, false},
                                           AtOnceCase{"no_file", 100, 10, -1, true},
                                           AtOnceCase{"no_rows", 100, 0, 500, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RingTest, MissingFileShowsNoSpinnerButCounts) {
    ReadBmpPixels(179, 22, "stuff\\presents.bmp", ring_);
    EXPECT_EQ(gBmp.SharedCounter, 3961);
    EXPECT_EQ(SpinnerRow(), std::string(14, ' '));
    EXPECT_TRUE(std::all_of(ring_, ring_ + 65536, [](uint8_t b) { return b == 0xEE; }));
    // Later text output is not affected.
    ConGotoXY(1, 3);
    ConWrite("ok");
    EXPECT_EQ(SpinnerRow().substr(0, 2), "ok");
}

// Drawing: a heap frame as target, filled with kBack; bytes 64000.. stay 0.
constexpr uint8_t kBack = 0x77;

class DrawTest : public RingTest {
  protected:
    DrawTest() {
        InitDisplay();
        frame_ = AllocAligned(64000);
        std::memset(frame_, kBack, 64000);
        gDisplay.DrawTarget = FarPtr{frame_, 0};
        gShow.BackBuffer = frame_;
    }
    ~DrawTest() override {
        gShow.BackBuffer = nullptr;
        FreeMem(frame_, 64000);
    }
    // Frame as expected: background, with pixel (x, y) = value for every listed pixel.
    struct Pixel {
        int x, y;
        uint8_t value;
    };
    void ExpectFrame(const std::vector<Pixel>& pixels) const {
        std::vector<uint8_t> want(65536, 0);
        std::fill_n(want.begin(), 64000, kBack);
        for (const Pixel& p : pixels) want[p.y * 320 + p.x] = p.value;
        EXPECT_EQ(std::vector<uint8_t>(frame_, frame_ + 65536), want);
    }
    Seg frame_;
};

TEST_F(DrawTest, PresentsCallDrawsBottomRowFirstSkippingKey) {
    for (int k = 1; k <= 3960; ++k) ring_[k] = static_cast<uint8_t>(k % 3 ? 65 + k % 150 : 64);
    DrawBmpPixels(80, 70, 179, 22, 64, ring_);
    std::vector<Pixel> want;
    for (int r = 0; r < 22; ++r) {
        for (int c = 0; c < 180; ++c) {
            const int k = 1 + r * 180 + c;
            if (k % 3) want.push_back({80 + c, 92 - r, static_cast<uint8_t>(65 + k % 150)});
        }
    }
    ExpectFrame(want);  // rows 70 and 93 untouched, key pixels untouched
    EXPECT_EQ(gBmp.SharedCounter, 3961);
}

// Rectangles partly or wholly off the screen: what lies on it is drawn, the rest is not, and
// the counter runs over the whole rectangle.
struct ClipCase {
    const char* name;
    int16_t x, y, width, height;
    int32_t counter;                     // gBmp.SharedCounter afterwards
    int vis_x0, vis_x1, vis_y0, vis_y1;  // visible rectangle (inclusive); x0 > x1: none
};
void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.name;
}

class ClipTest : public DrawTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipTest, DrawsOnlyWhatIsOnScreen) {
    const ClipCase& c = GetParam();
    for (int k = 0; k < 65536; ++k) ring_[k] = static_cast<uint8_t>(1 + k % 251);
    DrawBmpPixels(c.x, c.y, c.width, c.height, 0, ring_);
    EXPECT_EQ(gBmp.SharedCounter, c.counter);
    std::vector<Pixel> want;
    // Loop ends as 16-bit values; the loops run at least once and stop at the range ends.
    const int top = static_cast<int16_t>(c.y + c.height);
    const int columns = std::max<int>(c.x, static_cast<int16_t>(c.x + c.width)) - c.x + 1;
    for (int y = c.vis_y0; y <= c.vis_y1 && c.vis_x0 <= c.vis_x1; ++y) {
        for (int x = c.vis_x0; x <= c.vis_x1; ++x) {
            const int64_t k = (1 + int64_t{top - y} * columns + (x - c.x)) & 0xFFFF;
            want.push_back({x, y, ring_[k]});
        }
    }
    ExpectFrame(want);
}

INSTANTIATE_TEST_SUITE_P(
    Clip, ClipTest,
    ::testing::Values(
        ClipCase{"bottom_right", 300, 190, 39, 20, 1 + 20 * 40, 300, 319, 191, 199},
        ClipCase{"top_left", -5, -3, 9, 5, 1 + 5 * 10, 0, 4, 0, 2},
        ClipCase{"height_0_is_row_y", 10, 50, 3, 0, 5, 10, 13, 50, 50},
        ClipCase{"wider_than_screen", -100, 0, 600, 1, 1 + 601, 0, 319, 1, 1},
        ClipCase{"all_below", 0, 200, 10, 5, 1 + 5 * 11, 1, 0, 0, 0},
        ClipCase{"all_right", 320, 0, 10, 5, 1 + 5 * 11, 1, 0, 0, 0},
        // Rows -2 down to -32768, one column each.
        ClipCase{"extreme_positive", 32767, 32767, 32767, 32767, 1 + 32767, 1, 0, 0, 0},
        // Rows 32767 down to -32767, columns -32768..32767: the whole screen.
        ClipCase{"whole_16_bit_range", -32768, -32768, -1, -1,
                 static_cast<int32_t>(uint32_t(1 + 65535ull * 65536)), 0, 319, 0, 199}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawTest, FileDrawSkipsZeroFourteenAndKey) {
    std::vector<uint8_t> pixels = {0, 14, 5, 6, 7, 8, 9, 14, 0, 1};  // two rows of five
    SetFiles({{"stuff/end.bmp", BmpBytes({}, pixels)}});
    DrawBmpFile(10, 20, 4, 2, 5, "stuff\\end.bmp");
    ExpectFrame({{13, 22, 6}, {14, 22, 7}, {10, 21, 8}, {11, 21, 9}, {14, 21, 1}});
    EXPECT_TRUE(machine.dos.open_files.empty());
}

TEST_F(DrawTest, EndSceneCallLeavesRowZeroAndSkipsThePictureTopRow) {
    std::vector<uint8_t> pixels(64000);
    for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<uint8_t>(i % 13 == 0 ? 0 : 1 + i / 320);
    SetFiles({{"stuff/end.bmp", BmpBytes({}, pixels)}});
    DrawBmpFile(0, 0, 319, 199, 0, "stuff\\end.bmp");
    std::vector<Pixel> want;
    for (int y = 1; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t v = pixels[(199 - y) * 320 + x];
            if (v != 0 && v != 14) want.push_back({x, y, v});
        }
    }
    ExpectFrame(want);
}

TEST_F(DrawTest, FileDrawAfterEndOfFileRepeatsLastByte) {
    // Columns -4..1 of rows 2 and 1; 8 bytes: row 2 shows bytes 5 and 6, row 1's reads end
    // inside the off-screen part with byte 8, which fills the rest.
    SetFiles({{"stuff/x.bmp", BmpBytes({}, {1, 2, 3, 4, 5, 6, 7, 8})}});
    DrawBmpFile(-4, 0, 5, 2, 99, "stuff\\x.bmp");
    ExpectFrame({{0, 2, 5}, {1, 2, 6}, {0, 1, 8}, {1, 1, 8}});
}

TEST_F(DrawTest, FileDrawWithTooFewBytesForTheFirstPixelDrawsNothing) {
    SetFiles({{"stuff/x.bmp", std::vector<uint8_t>(1078, 9)}});
    DrawBmpFile(0, 0, 9, 3, 99, "stuff\\x.bmp");
    ExpectFrame({});
}

TEST_F(DrawTest, FileDrawOfMissingFileDrawsNothing) {
    DrawBmpFile(0, 0, 319, 199, 0, "stuff\\end.bmp");
    ExpectFrame({});
}

TEST_F(DrawTest, FileDrawClipsToTheScreen) {
    std::vector<uint8_t> pixels(40 * 20);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(20 + i % 200);
    SetFiles({{"stuff/x.bmp", BmpBytes({}, pixels)}});
    DrawBmpFile(300, 190, 39, 20, 0, "stuff\\x.bmp");
    std::vector<Pixel> want;
    for (int y = 191; y <= 199; ++y) {
        for (int x = 300; x <= 319; ++x) {
            const uint8_t v = pixels[(210 - y) * 40 + (x - 300)];
            if (v != 14) want.push_back({x, y, v});
        }
    }
    ExpectFrame(want);
}

}  // namespace
}  // namespace zb::test
