#include "display/keywait.h"

#include <gtest/gtest.h>

#include "display/textscreen.h"
#include "platform/bios.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"
#include "support/text_screen.h"

namespace zb {
namespace {

uint32_t Clock(int h, int m, int s, int ms = 0) {
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

class KeyWaitTest : public test::MachineTest {
  protected:
    void SetUp() override {
        InitTextScreen();
        InitKeyWait();
    }
    int Seconds() const {
        const uint32_t ms = TimeOfDayMs();
        return static_cast<int>(ms / 1000);
    }
};

TEST_F(KeyWaitTest, OneSecondWaitEndsWhenTheSecondsCountReachesStartPlusTwo) {
    struct Case {
        uint32_t start;
        uint32_t end_second;
    } cases[] = {
        {Clock(18, 12, 15), Clock(18, 12, 17) / 1000},
        {Clock(18, 12, 15, 990), Clock(18, 12, 17) / 1000},
        {Clock(23, 59, 59), 1},  // across midnight
        {Clock(23, 59, 58, 500), 0},
    };
    for (const Case& c : cases) {
        machine.now = 0;
        machine.frame_base = 0;
        machine.clock_start_ms = c.start;
        WaitKeyOrTimeout(1);
        EXPECT_EQ(static_cast<uint32_t>(Seconds()), c.end_second) << c.start;
    }
}

TEST_F(KeyWaitTest, AWaitingKeyEndsTheWaitAtOnceAndIsDiscarded) {
    machine.clock_start_ms = Clock(10, 0, 0);
    PressKey('x');
    machine.keyboard.Push(0x3B00);  // F1: two characters, both drained
    WaitKeyOrTimeout(5);
    EXPECT_LT(TimeOfDayMs(), Clock(10, 0, 1));
    EXPECT_TRUE(machine.keyboard.Empty());
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(KeyWaitTest, ZeroSecondsWaitsForAKeyAlone) {
    test::CaptureHost host;
    host.keys_at_poll.emplace(20000, 0x1C0D);  // a key after 20 s of polling
    machine.host = &host;
    machine.clock_start_ms = Clock(12, 0, 0);
    WaitKeyOrTimeout(0);
    EXPECT_GE(TimeOfDayMs(), Clock(12, 0, 9));
    EXPECT_TRUE(machine.keyboard.Empty());
    machine.host = nullptr;
}

TEST_F(KeyWaitTest, ClockTextPadsAndBlinksItsSecondSeparator) {
    EXPECT_EQ(ZeroPad(7, 2), "07");
    EXPECT_EQ(ZeroPad(123, 2), "123");
    struct Case {
        uint32_t start;
        const char* text;
    } cases[] = {{Clock(9, 5, 3, 600), "09:05.03"}, {Clock(9, 5, 3, 100), "09:05:03"}};
    for (const Case& c : cases) {
        machine.now = 0;
        machine.frame_base = 0;
        machine.clock_start_ms = c.start;
        bool expired = false;
        ShowClock(-1, expired);
        const test::TextScreenReader screen(machine.vga.text.get(), gTextScreen.TextColumns);
        EXPECT_EQ(screen.Chars(1, 1, 8), c.text);
        EXPECT_EQ(screen.Attr(1, 1), 7);
        EXPECT_FALSE(expired);
    }
}

TEST_F(KeyWaitTest, ScreenStackRestoresTextAndCursor) {
    WriteTextAt("abc", -1, 3, 0x1E);
    const int centre = 3 * 80 + (80 - 3) / 2;
    EXPECT_EQ(machine.vga.text[2 * centre], 'a');
    BiosSetCursor(0, 4, 9);
    PushScreen();
    WriteTextAt("zzz", -1, 3, 0x07);
    BiosSetCursor(0, 0, 0);
    PopScreen();
    EXPECT_EQ(machine.vga.text[2 * centre], 'a');
    EXPECT_EQ(machine.vga.text[2 * centre + 1], 0x1E);
    EXPECT_EQ(machine.vga.cursor_row, 4);
    EXPECT_EQ(machine.vga.cursor_col, 9);
    EXPECT_EQ(machine.heap.used, 0u);
    PopScreen();
    EXPECT_FALSE(gTextScreen.Saved);
}

}  // namespace
}  // namespace zb
