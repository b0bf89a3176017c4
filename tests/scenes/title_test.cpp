// The title screen: its text, the loaded pictures and buffers, the three saved palettes and
// the random cloud.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "cloud_fixture.h"
#include "display/palette.h"
#include "platform/machine.h"
#include "platform/timing.h"
#include "platform/vga.h"
#include "runtime/show_state.h"
#include "support/text_screen.h"

namespace zb::test {
namespace {

// Keeps the text screen as it was at the last clock poll in text mode.
class TextSnapshotHost : public CaptureHost {
  public:
    // Character and attribute bytes in pairs, 80 pairs to a row, 4000 bytes in all.
    std::array<uint8_t, 80 * 25 * 2> cells{};
    int cursor_row = -1, cursor_col = -1;
    uint64_t last_text_poll_at = 0;

    // Each poll in text mode overwrites the copy before it, and polls after the switch to graphics
    // leave it alone. So once TitleScreen has returned, the members hold the last text picture
    // that a poll saw. The time goes on to CaptureHost unchanged, so taking the copy does not
    // alter the clock.
    uint64_t PollTime(uint64_t now) override {
        const Machine& m = pc();
        if (m.vga.kind == VgaModeKind::Text) {
            std::copy_n(m.vga.text.get(), cells.size(), cells.begin());
            cursor_row = m.vga.cursor_row;
            cursor_col = m.vga.cursor_col;
            last_text_poll_at = now;
        }
        return CaptureHost::PollTime(now);
    }
    // Row and column from 1, as the screen's text positions count.
    std::string Row(int row) const { return TextScreenReader(cells.data()).Chars(row - 1, 0, 80); }
    uint8_t Attr(int row, int col) const {
        return TextScreenReader(cells.data()).Attr(row - 1, col - 1);
    }
};

class TitleTest : public CloudTest {};

// Fills s up to a full 80-column row. s must not be longer than 80 characters, because the
// unsigned subtraction would wrap to a huge count.
std::string Padded(const std::string& s) {
    return s + std::string(80 - s.size(), ' ');
}

TEST_F(TitleTest, TextScreenBeforeTheModeSwitch) {
    TextSnapshotHost text_host;
    machine.host = &text_host;
    SetTitleFiles();
    TitleScreen();

    // 31 blanks, 15 letters and 32 blanks make 78 columns. Padded adds the last two, which lie
    // outside the coloured bar: column 78 still has attribute 0x5F, column 79 has 0x07.
    const std::string banner = std::string(31, ' ') + "Zembrola system" + std::string(32, ' ');
    EXPECT_EQ(text_host.Row(1), Padded(banner));
    for (int col = 1; col <= 78; ++col) EXPECT_EQ(text_host.Attr(1, col), 0x5F) << col;
    EXPECT_EQ(text_host.Attr(1, 79), 0x07);
    EXPECT_EQ(text_host.Row(2), Padded(""));
    EXPECT_EQ(text_host.Row(3), Padded("Preloading...|"));
    EXPECT_EQ(text_host.Row(4), Padded("Getting double buffer...Ok"));
    EXPECT_EQ(text_host.Row(5), Padded("Initialising palettes..."));
    for (int col = 1; col <= 24; ++col) EXPECT_EQ(text_host.Attr(5, col), 0x0F) << col;
    // The cursor counts from 0 while Row and Attr count from 1, so row 5, column 0 is the start of
    // the line below the palettes message.
    EXPECT_EQ(text_host.cursor_row, 5);
    EXPECT_EQ(text_host.cursor_col, 0);
    // Loading takes no virtual time, so the banner is held for a second on the DOS clock;
    // the hold makes no retrace waits.
    EXPECT_GE(text_host.last_text_poll_at, 1000 * kDotsPerMs);
    EXPECT_EQ(machine.retraces, 0u);
    // text_host dies with this test body, so the machine gets the fixture's host back before that.
    machine.host = &host;
}

TEST_F(TitleTest, LeavesGraphicsModeBuffersAndCloud) {
    SetTitleFiles();
    TitleScreen();

    EXPECT_EQ(machine.vga.mode, 0x13);
    EXPECT_EQ(machine.vga.kind, VgaModeKind::Graphics);
    EXPECT_TRUE(std::all_of(machine.vga.graphics.get(), machine.vga.graphics.get() + kFrameBytes,
                            [](uint8_t b) { return b == 0; }));
    ASSERT_NE(gShow.BackBuffer, nullptr);
    ASSERT_NE(gShow.StormPicture, nullptr);
    ASSERT_NE(gShow.PresentsPixels, nullptr);
    EXPECT_TRUE(std::all_of(gShow.BackBuffer, gShow.BackBuffer + kFrameBytes,
                            [](uint8_t b) { return b == 0; }));
    const std::vector<uint8_t> presents = PresentsBytes();
    // The picture's bytes start at index 1, behind a zero byte, which is why the comparison below
    // is offset by one.
    EXPECT_EQ(gShow.PresentsPixels[0], 0);
    EXPECT_TRUE(std::equal(presents.begin(), presents.end(), gShow.PresentsPixels + 1));
    EXPECT_EQ(gShow.PresentsPixels[3961], 0);
    // Three live blocks match the three pointers checked above; a working block left allocated
    // would raise the count.
    EXPECT_EQ(machine.heap.LiveBlocks(), 3u);

    // Reads back what the DAC really holds, to show that of the three saved palettes the presents
    // one is active at the end.
    Palette dac;
    GetPalette(dac);
    EXPECT_EQ(dac, gShow.PresentsPalette);
    EXPECT_EQ(gPoints3D.ViewDistance, 200);
    EXPECT_EQ(gTitle.CloudAngleX, 0);
    EXPECT_EQ(gTitle.CloudAngleY, 0);
    EXPECT_EQ(gTitle.CloudAngleZ, 6);
    EXPECT_EQ(gDisplay.DrawTarget, Screen());
}

TEST_F(TitleTest, SavedPalettes) {
    SetTitleFiles();
    TitleScreen();
    const auto& vga = VgaDefaultPalette256();
    struct Entry {
        int index, r, g, b;
    };
    // Entries 1 to 63 follow i / 2 + 20 for red and green and i for blue: 50 gives 45, 45, 50, and
    // 63 gives 51, 51, 63. Entry 0 stands outside the ramp and stays black.
    for (const Entry& e : {Entry{0, 0, 0, 0}, Entry{1, 20, 20, 1}, Entry{2, 21, 21, 2},
                           Entry{50, 45, 45, 50}, Entry{63, 51, 51, 63}}) {
        EXPECT_EQ(gShow.PresentsPalette[3 * e.index], e.r) << e.index;
        EXPECT_EQ(gShow.PresentsPalette[3 * e.index + 1], e.g) << e.index;
        EXPECT_EQ(gShow.PresentsPalette[3 * e.index + 2], e.b) << e.index;
    }
    EXPECT_TRUE(std::equal(gShow.PresentsPalette.begin() + 3 * 64, gShow.PresentsPalette.end(),
                           vga.begin() + 3 * 64));

    // Dividing by 4 takes the 8-bit components of the picture file to the 6-bit range of the DAC,
    // so 255 becomes 63.
    for (int i = 0; i < 256; ++i) {
        const Rgb8 logo = LogoColour(i);
        EXPECT_EQ(gShow.LogoPalette[3 * i], logo.r / 4) << i;
        EXPECT_EQ(gShow.LogoPalette[3 * i + 1], logo.g / 4) << i;
        EXPECT_EQ(gShow.LogoPalette[3 * i + 2], logo.b / 4) << i;
    }
    // The storm palette is split: entries 0 to 192 come from the picture, and the blue ramp takes
    // 193 to 255. Entry 192 is still the picture's, so the ramp loop starts at c = 1; c = 63 ends
    // at entry 255.
    for (int i = 0; i <= 192; ++i) {
        const Rgb8 storm = StormColour(i);
        EXPECT_EQ(gShow.StormPalette[3 * i], storm.r / 4) << i;
        EXPECT_EQ(gShow.StormPalette[3 * i + 1], storm.g / 4) << i;
        EXPECT_EQ(gShow.StormPalette[3 * i + 2], storm.b / 4) << i;
    }
    for (int c = 1; c <= 63; ++c) {
        EXPECT_EQ(gShow.StormPalette[3 * (192 + c)], c / 2 + 20) << c;
        EXPECT_EQ(gShow.StormPalette[3 * (192 + c) + 1], c / 2 + 20) << c;
        EXPECT_EQ(gShow.StormPalette[3 * (192 + c) + 2], c) << c;
    }
}

// Returns the points by value, so a cloud kept by a test survives the next call, which rebuilds
// gTitle.CloudPoints. The seed stays set in gTitle afterwards.
std::array<CloudPoint, kCloudDots> CloudFor(std::optional<uint32_t> seed) {
    gTitle.CloudSeed = seed;
    PrepareDotCloud();
    return gTitle.CloudPoints;
}

// Compares point by point in order, so the same points in another order count as a different
// cloud.
bool SameCloud(const std::array<CloudPoint, kCloudDots>& a,
               const std::array<CloudPoint, kCloudDots>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), [](const CloudPoint& p, const CloudPoint& q) {
        return p.X == q.X && p.Y == q.Y && p.Z == q.Z;
    });
}

TEST_F(TitleTest, CloudCoordinatesCoverMinus90To109) {
    // Both start outside the possible range, so the first coordinate replaces them. The points of
    // five seeds are pooled because the test wants both ends of the range to turn up, not just to
    // be respected; the fixed seeds keep the result the same on every run.
    int lo = 1000, hi = -1000;
    for (uint32_t seed : {1u, 2u, 3u, 1234567u, 0xFFFFFFFFu}) {
        for (const CloudPoint& p : CloudFor(seed)) {
            for (int16_t v : {p.X, p.Y, p.Z}) {
                lo = std::min<int>(lo, v);
                hi = std::max<int>(hi, v);
            }
        }
    }
    EXPECT_EQ(lo, -90);
    EXPECT_EQ(hi, 109);
}

TEST_F(TitleTest, SeedMakesTheCloudReproducible) {
    const auto a = CloudFor(1u);
    EXPECT_TRUE(SameCloud(a, CloudFor(1u)));
    EXPECT_FALSE(SameCloud(a, CloudFor(2u)));
    // Without a seed the time of day decides.
    machine.clock_start_ms = 12 * 3'600'000;
    const auto noon = CloudFor(std::nullopt);
    // 70 ms is longer than a PC timer tick of about 55 ms, so the time of day differs even on a
    // clock that moves only in whole ticks.
    machine.clock_start_ms = 12 * 3'600'000 + 70;
    EXPECT_FALSE(SameCloud(noon, CloudFor(std::nullopt)));
}

TEST_F(TitleTest, RandomIsUniform) {
    // A fixed seed makes the counts below repeatable, so the limits cannot fail by chance on one
    // run and pass on the next.
    SeedCloudRandom(99);
    std::array<int, 200> counts{};
    for (int n = 0; n < 200'000; ++n) {
        const uint16_t v = CloudRandom(200);
        // Must stop the test, not just record a failure, since v is the index into counts on the
        // next line.
        ASSERT_LT(v, 200);
        ++counts[v];
    }
    const auto [lo, hi] = std::minmax_element(counts.begin(), counts.end());
    EXPECT_GT(*lo, 850);  // 1000 expected per value, a standard deviation of about 32
    EXPECT_LT(*hi, 1150);
    // An empty range has no value to draw; the result must be 0.
    EXPECT_EQ(CloudRandom(0), 0);
}

TEST_F(TitleTest, MissingFilesStillReachGraphicsMode) {
    TitleScreen();  // no files at all
    EXPECT_EQ(machine.vga.mode, 0x13);
    EXPECT_NE(gShow.BackBuffer, nullptr);
    // The ramp is computed, not read from a file, so it must be there even now: index 3 is the red
    // of entry 1, and 3 * 63 + 2 is the blue of entry 63.
    EXPECT_EQ(gShow.PresentsPalette[3], 20);
    EXPECT_EQ(gShow.PresentsPalette[3 * 63 + 2], 63);
}

}  // namespace
}  // namespace zb::test
