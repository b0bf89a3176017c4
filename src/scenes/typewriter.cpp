#include "scenes/typewriter.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "display/frame.h"
#include "display/text.h"
#include "platform/fastcopy.h"
#include "platform/out_of_line.h"
#include "platform/work.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"
#include "runtime/state_reset.h"

namespace zb {

namespace {
constexpr char kText1[] =
    "\x8D\xA5 \xAF\xE3\xA3\xA0\xA9\xE2\xA5\xE1\xEC \xA2\xA8\xA4\xA0 \xA4\xA0\xAD\xAD\xAE\xA9 "
    "\xA4\xA5\xAC\xEB. \x90\xA5\xA0\xAB\xEC\xAD\xAE \xAE\xAD\xA0 \xA1\xEB\xAB\xA0 "
    "\xE1\xAE\xA7\xA4\xA0\xAD\xA0 \xAE\xAA\xAE\xAB\xAE \xA3\xAE\xA4\xA0 \xAD\xA0\xA7\xA0\xA4 "
    "\xAD\xA0 Quenthorpel\xA5 7, \xAD\xAE \xAD\xA5 \xA1\xEB\xAB\xA0 "
    "\xA7\xA0\xE0\xA5\xAB\xA8\xA7\xA5\xAD\xA0.          ";
constexpr char kText2[] =
    " \x80 \xE2\xA5\xAF\xA5\xE0\xEC, \xAA\xAE\xA3\xA4\xA0 \xAC\xEB \xE3\xA7\xAD\xA0\xAB\xA8 "
    "\xAF\xE0\xAE \xAF\xA0\xE2\xA8, \xE2\xAE \xAF\xAE\xAD\xEF\xAB\xA8, \xE7\xE2\xAE "
    "\xAD\xA8\xE7\xA5\xA3\xAE \xAD\xAE\xE0\xAC\xA0\xAB\xEC\xAD\xAE\xA3\xAE "
    "\xAD\xA0\xAF\xA8\xE1\xA0\xE2\xEC \xAD\xA5 \xE3\xE1\xAF\xA5\xA5\xAC \xA8, "
    "\xA4\xAE\xA4\xA5\xAB\xA0\xA2, \xA2\xEB\xE1\xE2\xA0\xA2\xA8\xAB\xA8 \xE1\xA5\xA9 "
    "\xA8\xA7\xA2\xE0\xA0\xE2. ";
constexpr char kText3[] =
    "                      \x83\x8B\x9E\x97\x8D\x8E???? :-]                               "
    "\x8D\xA0\xE1\xAC\xAE\xE2\xE0\xA5\xAB\xA8\xE1\xEC \xA8 \xE5\xA2\xA0\xE2\xA8\xE2... %-) "
    "\x8F\xAE\xA5\xE5\xA0\xAB\xA8 \xA4\xA0\xAB\xEC\xE8\xA5...           ";
static_assert(sizeof kText1 == 125 && sizeof kText2 == 125 && sizeof kText3 == 125);

constexpr int kStripTop = 184;  // the ticker's 16 rows: 184..199

void TakeNextChar() {
    PanelState& p = gPanel;
    const auto len = static_cast<uint8_t>(p.Text.size());
    p.Ch = static_cast<uint8_t>(p.Text[p.CharPos - 1]);
    p.CharPos = static_cast<uint8_t>(p.CharPos % len + 1);
}

void StartText(uint8_t number) {
    gPanel.TextNumber = number;
    gPanel.Text = PanelTexts[number - 1];
    gPanel.CharPos = 1;
    gPanel.BitPos = 7;
    TakeNextChar();
}

void ReleaseBuffers() {
    if (gPanel.WaveBuffer) FreeMem(gPanel.WaveBuffer, kFrameBytes);
    if (gPanel.PanelBuffer) FreeMem(gPanel.PanelBuffer, kFrameBytes);
    gPanel.WaveBuffer = gPanel.PanelBuffer = nullptr;
}
}  // namespace

const std::array<std::string_view, 3> PanelTexts{std::string_view(kText1, sizeof kText1 - 1),
                                                 std::string_view(kText2, sizeof kText2 - 1),
                                                 std::string_view(kText3, sizeof kText3 - 1)};

PanelState gPanel;

void ResetPanelState() {
    gPanel = PanelState{};
}

namespace {
const StateReset kReset(ResetPanelState);
}  // namespace

ZB_OUT_OF_LINE void TypeColumn() {
    PanelState& p = gPanel;
    for (int r = 0; r < 16; ++r) {
        uint8_t* row = p.PanelBuffer + (kStripTop + r) * 320;
        std::memmove(row, row + 1, 319);
        const uint8_t glyph = gText.FontData[static_cast<uint16_t>(16 * p.Ch + r)];
        const bool lit = (glyph >> p.BitPos) & 1;
        PutPixelAt(319, static_cast<int16_t>(kStripTop + r), lit ? 255 : 0, p.PanelBuffer);
    }
}

namespace {
long double ExtendedWaveSine(int32_t d) {
    const int32_t degrees = d * 180;
    const long double arg = static_cast<long double>(degrees) / 199 * 3 / 180;
    return std::sin(arg);
}

template <typename Real>
uint16_t ShiftOf(uint8_t amplitude, Real sine) {
    return static_cast<uint16_t>(std::fabs(std::trunc(amplitude * sine)));
}

// The formula's results, remembered per offset d = y - Phase: the sine (which depends on d
// alone, and each frame brings only three new values of it) and the shift for the amplitude
// it was last asked with (the amplitude changes only over the last characters). The x87
// multiply and truncation (a control-word switch each) cost more than the rest of a row, and
// the page's long double is a 128-bit software float: the remembered sines are WaveSine's
// doubles, whose shifts are the formula's at every offset and amplitude (the test checks that,
// and that each product lies far enough from a whole number for any sine within an ulp).
// A frame's rows meet 200 consecutive offsets and the next frame's lie three further on, so a
// table of 256 slots indexed by the offset's low byte holds every offset a frame needs (a few
// kilobytes, where one slot for each possible offset took 1.4 MB to clear at start-up).
class WaveShiftCache {
  public:
    uint16_t Get(uint8_t amplitude, int16_t y, int16_t phase) {
        const int32_t d = int32_t(y) - phase;
        const uint32_t at = static_cast<uint32_t>(d) & (kSlots - 1);
        const uint32_t key = (uint32_t(amplitude) + 1) << 8;
        const uint64_t tag = (uint64_t{static_cast<uint32_t>(d)} << 32) | key;
        if ((shifts_[at] & ~uint64_t{0xFF}) == tag)
            return static_cast<uint16_t>(shifts_[at] & 0xFF);
        return Compute(amplitude, d, at, tag);
    }

  private:
    static constexpr uint32_t kSlots = 256;

    [[gnu::noinline]] uint16_t Compute(uint8_t amplitude, int32_t d, uint32_t at, uint64_t tag) {
        if (offsets_[at] != d) {
            offsets_[at] = d;
            sines_[at] = WaveSine(d);
        }
        const uint16_t shift = ShiftOf(amplitude, sines_[at]);  // at most 255
        shifts_[at] = tag | shift;
        return shift;
    }

    // Per slot: the offset (high 32 bits), (amplitude + 1) << 8 and the shift; 0 (amplitude
    // + 1 is never 0) when none is known.
    std::array<uint64_t, kSlots> shifts_{};
    // The offset whose sine the slot holds; no offset of two int16_t values is INT32_MIN.
    std::array<int32_t, kSlots> offsets_ = [] {
        std::array<int32_t, kSlots> a{};
        a.fill(INT32_MIN);
        return a;
    }();
    std::array<double, kSlots> sines_{};
};
}  // namespace

double WaveSine(int32_t d) {
    const int32_t degrees = d * 180;
    const double arg = static_cast<double>(degrees) / 199 * 3 / 180;
    return std::sin(arg);
}

uint16_t WaveShiftFormula(uint8_t amplitude, int16_t y, int16_t phase) {
    return ShiftOf(amplitude, ExtendedWaveSine(int32_t(y) - phase));
}

uint16_t WaveShift(int16_t y) {
    static WaveShiftCache cache;
    return cache.Get(gPanel.Amplitude, y, gPanel.Phase);
}

ZB_OUT_OF_LINE void WaveRows() {
    for (int16_t y = 0; y < 200; ++y) {
        const uint16_t s = WaveShift(y);
        const uint8_t* src = gShow.BackBuffer + y * 320;
        uint8_t* dst = gPanel.WaveBuffer + y * 320;
        // Vector copies: GCC turns a memcpy of a variable size into `rep movsq`, which is slow
        // on the virtual machines this runs on.
        CopyBytes(dst + s, src, 320 - s);
        CopyBytes(dst, src + 320 - s, s);
    }
    DidWork(Work::WaveRow, 200);
}

void TypewriterPanel() {
    PanelState& p = gPanel;
    SelectFont(6);
    p.PanelBuffer = AllocAligned(kFrameBytes);
    p.WaveBuffer = AllocAligned(kFrameBytes);
    if (!p.PanelBuffer || !p.WaveBuffer || !gShow.BackBuffer) {
        // Without its frames the panel shows nothing and leaves at once.
        ReleaseBuffers();
        FlushKeyboard();
        return;
    }
    ClearBuffer(FarPtr{p.PanelBuffer, 0}, kFrameBytes);
    StartText(1);
    p.Phase = 1;
    p.Amplitude = 255;
    const auto len = static_cast<uint8_t>(p.Text.size());
    for (;;) {
        if (p.BitPos > 0) {
            --p.BitPos;
        } else {
            p.BitPos = 7;
            TakeNextChar();
        }
        TypeColumn();
        if (p.TextNumber >= 2) {
            p.Phase = static_cast<int16_t>(p.Phase + 3);
            WaveRows();
        } else {
            CopyBuffer(FarPtr{gShow.BackBuffer, 0}, FarPtr{p.WaveBuffer, 0}, kFrameBytes);
        }
        if (p.CharPos == len && p.TextNumber == 1) {
            StartText(2);
        } else if (p.CharPos == len && p.TextNumber == 2) {
            StartText(3);
        }
        if (p.TextNumber == 3 && p.CharPos > len - 16) p.Amplitude -= 2;
        if (p.TextNumber == 3 && p.CharPos > len - 2) p.Amplitude -= 1;
        WaitRetrace();
        CopyBuffer(FarPtr{p.WaveBuffer, 0}, Screen(), kFrameBytes);
        CopyTransparent(p.PanelBuffer, Screen().seg, 0);
        if (KeyAvailable() || p.CharPos == len) break;
    }
    FlushKeyboard();
    ReleaseBuffers();
}

}  // namespace zb
