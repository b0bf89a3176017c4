#include "scenes/logo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "display/frame.h"
#include "display/text.h"
#include "platform/keyboard.h"
#include "platform/timing.h"
#include "runtime/show_state.h"
#include "scenes/typewriter.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"
#include "support/picture_files.h"

namespace zb {
namespace {

class LogoTest : public test::MachineTest {
  protected:
    void SetUp() override {
        logo.resize(kFrameBytes);
        // Every row its own colour, 1..200, so a row of the picture names its source row.
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) logo[y * 320 + x] = static_cast<uint8_t>(y + 1);
        }
        SetFiles({{"stuff/logo.pcx",
                   test::PcxFile::Encoded(320, 200, logo, test::MakePalette6([](int i) {
                                              return static_cast<uint8_t>(i);
                                          }))
                       .Bytes()}});
        for (int i = 0; i < 768; ++i) {
            gShow.LogoPalette[i] = static_cast<uint8_t>(i % 64);
            gShow.PresentsPalette[i] = static_cast<uint8_t>(63 - i % 64);
        }
        test::EnterGraphicsShow();
        machine.host = &host;
        trace = std::tmpfile();
        trace_.file = trace;
        machine.trace = &trace_;
    }
    void TearDown() override {
        machine.host = nullptr;
        machine.trace = nullptr;
        std::fclose(trace);
    }
    void PressAt(uint64_t retrace) {
        host.on_retrace = [retrace](Machine& m, uint64_t r) {
            if (r == retrace) m.keyboard.Push(KeyWordForChar('x'));
        };
    }
    std::string TraceText() {
        std::fflush(trace);
        std::rewind(trace);
        std::string s;
        char buf[256];
        while (std::fgets(buf, sizeof buf, trace)) s += buf;
        return s;
    }
    // Row `row` of a picture shows logo row `src` (column 0 of row 0 is never copied to the
    // screen: the transparent copy skips byte 0).
    static bool RowShows(const Picture& p, int row, int src) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t want = (src == 0 && x == 0) ? 0 : static_cast<uint8_t>(src + 1);
            if (p.pixels[row * 320 + x] != want) return false;
        }
        return true;
    }
    void ExpectEndState() {
        EXPECT_EQ(machine.vga.dac.rgb, gShow.PresentsPalette);
        EXPECT_EQ(machine.vga.crtc.offset, 0x28);
        EXPECT_TRUE(std::all_of(gShow.BackBuffer, gShow.BackBuffer + kFrameBytes,
                                [](uint8_t v) { return !v; }));
        const uint8_t* screen = machine.vga.graphics.get();
        EXPECT_TRUE(std::all_of(screen, screen + kFrameBytes, [](uint8_t v) { return !v; }));
        EXPECT_EQ(machine.heap.LiveBlocks(), 1u);  // gShow.BackBuffer only
        EXPECT_TRUE(machine.keyboard.Empty());
        EXPECT_EQ(gText.FontSelector, 6);
    }

    std::vector<uint8_t> logo;
    test::CaptureHost host;
    std::FILE* trace = nullptr;
    Trace trace_;
};

TEST_F(LogoTest, RevealUnrollsOneRowPerFrameFromTheCrtcWrites) {
    std::map<uint64_t, Picture> pics;
    host.on_frame = [&](const Picture& p, uint64_t r) {
        if (r <= 150) pics[r] = p;
    };
    PressAt(150);
    LogoScene();
    ASSERT_EQ(pics.size(), 150u);
    // Before the first reveal frame: the top row over the whole screen.
    for (int y = 0; y < 200; ++y) ASSERT_TRUE(RowShows(pics[1], y, 0)) << y;
    // The frame with k = 2f: rows 0..f in place, row f repeated below.
    for (int f = 0; f <= 148; ++f) {
        const Picture& p = pics[f + 2];
        for (int y = 0; y < 200; ++y) {
            ASSERT_TRUE(RowShows(p, y, std::min(y, f))) << "f=" << f << " row " << y;
        }
    }
    // The key ends the reveal, the panel after one frame; the zoom-out plays in full.
    EXPECT_EQ(machine.retraces, 150u + 1 + 101);
    const std::string t = TraceText();
    EXPECT_NE(t.find("150 scene-begin TypewriterPanel\n151 scene-end TypewriterPanel\n"),
              std::string::npos)
        << t;
    ExpectEndState();
}

// The key test after each frame's CRTC writes takes microseconds, so the frame after the key
// is the whole logo: no scan lines pass between the held row and the restored offset.
TEST_F(LogoTest, KeyDuringTheRevealShowsTheWholeLogoNext) {
    for (const uint64_t key_at : {20u, 100u, 190u}) {
        SCOPED_TRACE(key_at);
        Picture after;
        host.on_frame = [&](const Picture& p, uint64_t r) {
            if (r == key_at + 1) after = p;
        };
        PressAt(key_at);
        LogoScene();
        ASSERT_EQ(after.pixels.size(), size_t{kFrameBytes});
        for (int y = 0; y < 200; ++y) ASSERT_TRUE(RowShows(after, y, y)) << "row " << y;
        machine.retraces = 0;
    }
}

TEST_F(LogoTest, WithoutKeysStillThenRevealPanelAndZoom) {
    uint64_t first_retrace_at = 0;
    std::map<int, std::pair<int, int>> zoom_rows, zoom_cols;  // frame n -> lit bounding box
    Picture last_reveal;
    host.on_frame = [&](const Picture& p, uint64_t r) {
        if (r == 201) last_reveal = p;
    };
    host.on_retrace = [&](Machine& m, uint64_t r) {
        if (r == 1) first_retrace_at = m.now;
        if (r >= 3129) {
            // The zoom frame n is in ZoomBuffer, the draw target, when its retrace begins.
            const int n = static_cast<int>(r - 3129);
            int y0 = 999, y1 = -1, x0 = 999, x1 = -1;
            for (int o = 0; o < kFrameBytes; ++o) {
                if (gDisplay.DrawTarget.seg[o]) {
                    y0 = std::min(y0, o / 320), y1 = std::max(y1, o / 320);
                    x0 = std::min(x0, o % 320), x1 = std::max(x1, o % 320);
                }
            }
            zoom_rows[n] = {y0, y1};
            zoom_cols[n] = {x0, x1};
        }
    };
    LogoScene();
    EXPECT_EQ(machine.retraces, 200u + 2928 + 101);
    EXPECT_GE(first_retrace_at, kDotsPerSecond);
    EXPECT_LE(first_retrace_at, 2 * kDotsPerSecond + kDotsPerFrame);
    for (int y = 0; y < 200; ++y) ASSERT_TRUE(RowShows(last_reveal, y, y)) << y;
    const std::string t = TraceText();
    EXPECT_NE(t.find("200 scene-begin TypewriterPanel\n3128 scene-end TypewriterPanel\n"),
              std::string::npos)
        << t;
    ASSERT_EQ(zoom_rows.size(), 101u);
    EXPECT_EQ(zoom_rows[0], std::make_pair(0, 199));
    EXPECT_EQ(zoom_cols[0], std::make_pair(0, 319));
    EXPECT_EQ(zoom_rows[50], std::make_pair(50, 150));
    EXPECT_EQ(zoom_cols[50], std::make_pair(50, 270));
    EXPECT_EQ(zoom_rows[100], std::make_pair(100, 100));
    // Source pixel (0, 0) is 0 (never copied to the screen), and it lands on column 100.
    EXPECT_EQ(zoom_cols[100], std::make_pair(101, 220));
    ExpectEndState();
}

TEST_F(LogoTest, KeyDuringTheStillIsConsumedAndTheRevealRuns) {
    uint64_t first_retrace_at = 0;
    host.on_retrace = [&](Machine& m, uint64_t r) {
        if (r == 1) first_retrace_at = m.now;
    };
    PressKey('x');
    LogoScene();
    EXPECT_LT(first_retrace_at, kDotsPerFrame * 2);
    EXPECT_EQ(machine.retraces, 200u + 2928 + 101);
    ExpectEndState();
}

TEST_F(LogoTest, KeyDuringTheZoomEndsItAfterThatFrame) {
    PressAt(3129 + 10);
    LogoScene();
    EXPECT_EQ(machine.retraces, 3139u);
    ExpectEndState();
}

TEST_F(LogoTest, WithoutMemoryForThePictureTheSceneShowsNothing) {
    // The block can be had, but less than 4096 bytes would remain: AllocAligned gives nil.
    machine.heap.budget = machine.heap.used + kFrameBytes + 8 + 100;
    PressKey('x');
    LogoScene();
    EXPECT_EQ(machine.retraces, 0u);
    EXPECT_EQ(machine.heap.LiveBlocks(), 1u);
    EXPECT_TRUE(machine.keyboard.Empty());
}

}  // namespace
}  // namespace zb
