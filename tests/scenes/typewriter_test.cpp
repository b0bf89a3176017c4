#include "scenes/typewriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "display/frame.h"
#include "display/text.h"
#include "platform/cp866.h"
#include "platform/fonts.h"
#include "platform/keyboard.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

TEST(PanelTexts, DecodeToTheRussianTexts) {
    const char* const expected[3] = {
        "Не пугайтесь вида данной демы. Реально она была создана около года назад на Quenthorpelе "
        "7, но не была зарелизена.          ",
        " А теперь, когда мы узнали про пати, то поняли, что ничего нормального написать не успеем "
        "и, доделав, выставили сей изврат. ",
        "                      ГЛЮЧНО???? :-]                               Насмотрелись и "
        "хватит... %-) Поехали дальше...           ",
    };
    // The size counts CP866 bytes, one per character. The expected strings are UTF-8 with two
    // bytes for a Cyrillic letter, so their lengths cannot be compared with it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(PanelTexts[i].size(), 124u);
        EXPECT_EQ(Cp866ToUtf8(PanelTexts[i]), expected[i]) << i;
    }
}

class PanelTest : public test::MachineTest {
  protected:
    void SetUp() override {
        test::EnterGraphicsShow();
        // Columns and rows both vary, so a rotated row differs from the original.
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                // Values run from 1 to 200, so the pattern never contains the 0 and 255 that the
                // ticker draws with.
                gShow.BackBuffer[y * 320 + x] = static_cast<uint8_t>(1 + (3 * x + y) % 200);
            }
        }
        machine.host = &host;
    }
    // host is a member of this class and is destroyed before the MachineTest base, so the machine
    // must drop its pointer first.
    void TearDown() override { machine.host = nullptr; }

    struct Sample {
        uint8_t text, amplitude;
        int16_t phase;
    };
    test::CaptureHost host;
};

TEST_F(PanelTest, ThreeTextsOf976FramesWithTheWaveInTheLastTwo) {
    std::map<uint64_t, Sample> at;
    std::map<uint64_t, Picture> pics;
    host.on_retrace = [&](Machine&, uint64_t r) {
        at[r] = {gPanel.TextNumber, gPanel.Amplitude, gPanel.Phase};
    };
    host.on_frame = [&](const Picture& p, uint64_t r) {
        if (r == 977 || r == 978) pics[r] = p;
    };
    TypewriterPanel();
    EXPECT_EQ(machine.retraces, 2928u);
    // Each text ends in the frame that takes its 123rd character: 976, 1952, 2928.
    EXPECT_EQ(at[975].text, 1);
    // The 123rd character starts at column 976: the first gives 7 columns, the next 121 give 968,
    // and one more makes 976. The number has already advanced when that retrace is sampled.
    EXPECT_EQ(at[976].text, 2);
    EXPECT_EQ(at[1951].text, 2);
    EXPECT_EQ(at[1952].text, 3);
    EXPECT_EQ(at[976].phase, 1);
    EXPECT_EQ(at[977].phase, 4);
    // The phase grows by 3 a frame from 1 at retrace 976: 1 + 3 * 1952 = 5857.
    EXPECT_EQ(at[2928].phase, 5857);
    EXPECT_EQ(at[2807].amplitude, 255);
    // The fade begins here and takes the last 121 frames, going from 255 down to 4.
    EXPECT_EQ(at[2808].amplitude, 253);
    EXPECT_EQ(at[2928].amplitude, 4);
    // What the display showed: frame 976 (shown during retrace 977's frame) is the still logo,
    // frame 977 the first waved one.
    auto logo_rows_equal = [&](const Picture& p) {
        // Only the top 184 rows are compared; the 16 below them hold the ticker.
        return std::equal(gShow.BackBuffer, gShow.BackBuffer + 184 * 320, p.pixels.begin());
    };
    EXPECT_TRUE(logo_rows_equal(pics[977]));
    EXPECT_FALSE(logo_rows_equal(pics[978]));
    EXPECT_TRUE(machine.keyboard.Empty());
    // The block that remains is BackBuffer, so the panel has released its own buffers.
    EXPECT_EQ(machine.heap.LiveBlocks(), 1u);
    EXPECT_EQ(gText.FontSelector, 6);
}

TEST_F(PanelTest, TickerTypesOneGlyphColumnPerFrame) {
    std::vector<uint8_t> strip_975, strip_976;
    // The strips are copied inside the callback because the panel's buffer is gone once
    // TypewriterPanel returns. The key pushed at 976 ends the run in that same frame.
    host.on_retrace = [&](Machine& m, uint64_t r) {
        if (r == 975)
            strip_975.assign(gPanel.PanelBuffer + 184 * 320, gPanel.PanelBuffer + kFrameBytes);
        if (r == 976) {
            strip_976.assign(gPanel.PanelBuffer + 184 * 320, gPanel.PanelBuffer + kFrameBytes);
            m.keyboard.Push(KeyWordForChar('x'));
        }
    };
    TypewriterPanel();
    ASSERT_EQ(machine.retraces, 976u);
    // Typed column c (from 1): character 1 gives bits 6..0, every later character bits 7..0.
    const auto glyphs = Font8x16();
    const std::string_view text = PanelTexts[0];
    // t counts pixels from the right edge, where the newest column stands. t = 0 is column 976,
    // bit 7 of text[122], at x = 319; t = 319 is column 657, bit 6 of text[82], at x = 0.
    for (int t = 0; t < 320; ++t) {
        const int c = 976 - t;
        const int ch_index = c <= 7 ? 0 : (c - 8) / 8 + 1;
        const int bit = c <= 7 ? 7 - c : 7 - (c - 8) % 8;
        // Cyrillic letters lie above 0x7F in CP866 and would give a negative index where char is
        // signed.
        const auto ch = static_cast<uint8_t>(text[ch_index]);
        for (int r = 0; r < 16; ++r) {
            const bool lit = (glyphs[16 * ch + r] >> bit) & 1;
            ASSERT_EQ(strip_976[r * 320 + 319 - t], lit ? 255 : 0)
                << "column " << c << " row " << r;
        }
    }
    // One frame moves each row left by one pixel: x = 1..319 before equals x = 0..318 after.
    for (int r = 0; r < 16; ++r) {
        EXPECT_TRUE(std::equal(strip_975.begin() + r * 320 + 1, strip_975.begin() + r * 320 + 320,
                               strip_976.begin() + r * 320));
    }
}

TEST_F(PanelTest, KeyInTheFirstTextEndsThePanelBeforeAnyWave) {
    host.on_retrace = [&](Machine& m, uint64_t r) {
        if (r == 100) m.keyboard.Push(KeyWordForChar('x'));
    };
    TypewriterPanel();
    EXPECT_EQ(machine.retraces, 100u);
    // The phase still has its starting value, so no wave step ran.
    EXPECT_EQ(gPanel.Phase, 1);
    EXPECT_TRUE(machine.keyboard.Empty());
    EXPECT_EQ(machine.heap.LiveBlocks(), 1u);
}

TEST_F(PanelTest, WaveRotatesEachRowRightByItsShift) {
    gPanel.WaveBuffer = AllocAligned(kFrameBytes);
    gPanel.Phase = 1;
    gPanel.Amplitude = 255;
    // Row 0: 255 x sin(-180 / 199 x 3 / 180) = -3.84...: three pixels.
    EXPECT_EQ(WaveShift(0), 3);
    EXPECT_EQ(WaveShift(1), 0);  // the row at the phase is not shifted
    gPanel.Phase = 100;
    EXPECT_EQ(WaveShift(100), 0);
    WaveRows();
    for (int16_t y : {0, 50, 150, 199}) {
        const int s = WaveShift(y);
        // With a shift of 0 a plain copy would pass the loop below, so these rows must really
        // move.
        ASSERT_GT(s, 0);
        for (int x = 0; x < 320; ++x) {
            // Pixels pushed off the right edge come back on the left: with a shift of 3, x = 318
            // lands at 1.
            ASSERT_EQ(gPanel.WaveBuffer[y * 320 + (x + s) % 320], gShow.BackBuffer[y * 320 + x])
                << y;
        }
    }
    EXPECT_TRUE(std::equal(gShow.BackBuffer + 100 * 320, gShow.BackBuffer + 101 * 320,
                           gPanel.WaveBuffer + 100 * 320));
    FreeMem(gPanel.WaveBuffer, kFrameBytes);
}

TEST_F(PanelTest, RememberedShiftsEqualTheFormulaAtEveryAmplitudeAndOffset) {
    // The scene's Phase runs from 1 by 3 over the two waving texts' 2 x 976 frames, so rows
    // 0..199 meet offsets y - Phase from -5857 to 198: all of them at every amplitude, in the
    // order the scene changes them (amplitude by amplitude), each asked twice so that the second
    // answer is a remembered one; and every offset the rows meet under any Phase at a few.
    const auto check = [](int a, int32_t first, int32_t last) {
        gPanel.Amplitude = static_cast<uint8_t>(a);
        for (int32_t d = first; d <= last; ++d) {
            const auto y = static_cast<int16_t>(std::clamp(d, 0, 199));
            gPanel.Phase = static_cast<int16_t>(y - d);
            const uint16_t want = WaveShiftFormula(gPanel.Amplitude, y, gPanel.Phase);
            if (WaveShift(y) != want || WaveShift(y) != want) {
                ADD_FAILURE() << "amplitude " << a << " offset " << d;
                return;
            }
        }
    };
    for (int a = 0; a < 256; ++a) check(a, -6000, 199);
    for (int a : {0, 1, 128, 254, 255}) check(a, -32767, 199 + 32768);
    // Rows outside the frame (offsets beyond any the rows meet) get the formula too.
    gPanel.Amplitude = 200;
    for (const auto& [y, phase] : {std::pair<int16_t, int16_t>{-32768, 32767},
                                   {32767, -32768},
                                   {-200, 32767},
                                   {400, -32768}}) {
        gPanel.Phase = phase;
        EXPECT_EQ(WaveShift(y), WaveShiftFormula(200, y, phase)) << y << " " << phase;
    }
}

// The remembered shifts truncate amplitude x WaveSine(d) in double. At every offset the rows can
// meet and every amplitude that product is 0 or at least 1e-9 from a whole number, some 10^4
// ulps: the extended-precision formula's product and one from any sine within an ulp (the
// page's) truncate the same.
TEST(WaveSine, ProductsLieFarFromWholeNumbersAtEveryOffsetAndAmplitude) {
    int zero_sines = 0;
    for (int32_t d = -32767; d <= 199 + 32768; ++d) {
        const double sine = WaveSine(d);
        if (sine == 0) {
            ++zero_sines;
            continue;
        }
        for (int a = 1; a < 256; ++a) {
            const double v = a * sine;
            if (std::fabs(v - std::nearbyint(v)) < 1e-9) {
                ADD_FAILURE() << "offset " << d << " amplitude " << a << ": " << v;
                return;
            }
        }
    }
    EXPECT_EQ(zero_sines, 1);  // the offset 0
}

TEST_F(PanelTest, WithoutMemoryThePanelShowsNothing) {
    // Room for one frame; for the second less than 4096 bytes would remain.
    machine.heap.budget = machine.heap.used + kFrameBytes + kFrameBytes + 8 + 100;
    // The key is pressed beforehand because no retrace comes, so a callback could not push it. It
    // must still be taken, and the first frame's block given back.
    PressKey('x');
    TypewriterPanel();
    EXPECT_EQ(machine.retraces, 0u);
    EXPECT_EQ(machine.heap.LiveBlocks(), 1u);
    EXPECT_TRUE(machine.keyboard.Empty());
}

}  // namespace
}  // namespace zb
