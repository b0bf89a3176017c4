// The four set-up menus: key tables, extended keys, the card menu's wait for a card, and the
// exact text they write.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/program_exit.h"
#include "sound/menus.h"
#include "support/machine_fixture.h"
#include "support/text_screen.h"

namespace zb::test {
namespace {

// Queues keys for the four set-up menus and checks the choice returned, the keys left over and the
// text written. The card menu reads on until a digit from 1 to 6 arrives and returns a driver
// path; the I/O, IRQ and DMA menus read once and turn an unlisted key into their auto-detect
// value. Because the menus share one keyboard queue, whatever one leaves there answers the next,
// so the order of presses and calls matters.
class MenuTest : public MachineTest {
  protected:
    // Pushes a whole key word, with the character in the low byte and the scan code in the high
    // byte. A zero low byte marks an extended key, which the menus receive as two reads.
    void PressWord(uint16_t key_word) { machine.keyboard.Push(key_word); }
};

struct HardwareCase {
    const char* menu;
    char key;
    unsigned expected;
};

// A name other than "io" and "irq" runs the DMA menu, so a further menu needs its own branch
// before the last return.
unsigned RunHardwareMenu(const std::string& menu) {
    if (menu == "io") return SelectBaseIO();
    if (menu == "irq") return SelectIRQ();
    return SelectDMA();
}

TEST_F(MenuTest, HardwareMenusMapKeysByTheirTables) {
    // Auto-detect is 0xFFFF for the port but 255 for IRQ and DMA. The first digit past each list
    // is included: '7' for I/O and IRQ, '5' for DMA.
    const HardwareCase cases[] = {
        {"io", '1', 0x210},  {"io", '2', 0x220},   {"io", '3', 0x230},  {"io", '4', 0x240},
        {"io", '5', 0x250},  {"io", '6', 0x260},   {"io", '7', 0xFFFF}, {"io", '0', 0xFFFF},
        {"io", 'a', 0xFFFF}, {"io", '\r', 0xFFFF}, {"io", 27, 0xFFFF},  {"irq", '1', 2},
        {"irq", '2', 3},     {"irq", '3', 5},      {"irq", '4', 7},     {"irq", '5', 11},
        {"irq", '6', 12},    {"irq", '7', 255},    {"irq", 'q', 255},   {"irq", '\r', 255},
        {"irq", 27, 255},    {"dma", '1', 1},      {"dma", '2', 2},     {"dma", '3', 3},
        {"dma", '4', 5},     {"dma", '5', 255},    {"dma", '6', 255},   {"dma", 'z', 255},
        {"dma", '\r', 255},  {"dma", 27, 255},
    };
    for (const HardwareCase& c : cases) {
        PressKey(c.key);
        EXPECT_EQ(RunHardwareMenu(c.menu), c.expected) << c.menu << " key " << int(c.key);
        EXPECT_TRUE(machine.keyboard.Empty()) << "each menu reads exactly one key";
    }
}

TEST_F(MenuTest, CardMenuMapsDigitsToDriverFiles) {
    const char* expected[] = {"STUFF\\GUS.MSE",   "STUFF\\SB1X.MSE", "STUFF\\SB2X.MSE",
                              "STUFF\\SBPRO.MSE", "STUFF\\SB16.MSE", "STUFF\\PAS.MSE"};
    for (int k = 0; k < 6; ++k) {
        // The digit is one more than the index: k = 4 presses '5' and expects SB16.MSE.
        PressKey(static_cast<char>('1' + k));
        EXPECT_EQ(SelectSoundCard(), expected[k]);
    }
}

TEST_F(MenuTest, CardMenuWaitsForACardAndPrintsNothingMeanwhile) {
    // The digits on either side of the valid range, '0' and '7', are among the keys that must be
    // skipped.
    for (char c : {'0', '7', 'x', '\r', char(27), ' '}) PressKey(c);
    PressWord(0x3B00);  // F1: 0, then scan code 3Bh (';')
    PressKey('4');
    PressKey('2');  // left for the next menu
    const int row_before = ConWhereY();
    EXPECT_EQ(SelectSoundCard(), "STUFF\\SBPRO.MSE");
    // Eight lines are an empty one, the heading and six cards. An echoed Enter or a menu written
    // again would move the cursor further.
    EXPECT_EQ(ConWhereY(), row_before + 8) << "only the menu's own lines were written";
    EXPECT_EQ(ConWhereX(), 1);
    uint16_t left;
    // Peek leaves the key queued; the assertion stops the test before an unset value is read.
    ASSERT_TRUE(machine.keyboard.Peek(left));
    EXPECT_EQ(left & 0xFF, '2');
}

TEST_F(MenuTest, CardMenuWithoutAnyCardKeyEndsWhenInputRunsOut) {
    PressKey('9');
    EXPECT_THROW(SelectSoundCard(), ProgramExit);  // no host: no key can come
}

TEST_F(MenuTest, ExtendedKeyAnswersOneMenuAndFeedsTheNext) {
    PressWord(0x3200);  // Alt+M: 0, then scan code 32h, which reads as '2'
    EXPECT_EQ(SelectIRQ(), 255);
    EXPECT_EQ(SelectDMA(), 2) << "the scan code answers the next menu without a new press";

    PressWord(0x4800);  // cursor up: 0, then 48h ('H')
    EXPECT_EQ(SelectBaseIO(), 0xFFFF);
    // The waiting 48h is no digit of the IRQ table, so it counts as any other key and gives
    // auto-detect.
    EXPECT_EQ(SelectIRQ(), 255);
    EXPECT_TRUE(machine.keyboard.Empty());
}

// The characters the menus wrote, told from the untouched screen by their attribute, so that
// leading and trailing blanks count.
std::string WrittenRow(const Machine& m, int row, uint8_t attr) {
    return TextScreenReader(m).CharsWithAttr(row, attr);
}

TEST_F(MenuTest, MenusWriteTheirExactTextWithoutEcho) {
    machine.vga.text_rows = 50;  // room for all four menus without scrolling
    ConTextColor(14);
    ConTextBackground(1);
    // Read after both colour calls so that it holds the attribute the menus will write with; cells
    // with another attribute are taken as untouched.
    const uint8_t attr = Console().text_attr;
    // One key for each call below, in the same order; an echoed key would show up as an extra
    // character in the rows compared.
    for (char c : {'5', '2', 'x', '4'}) PressKey(c);
    SelectSoundCard();
    SelectBaseIO();
    SelectIRQ();
    SelectDMA();
    const std::vector<std::string> expected = {
        "",
        " Select Sound Card: ",
        "   1. Gravis Ultrasound",
        "   2. Sound Blaster 1.0",
        "   3. Sound Blaster 2.0",
        "   4. Sound Blaster Pro",
        "   5. Sound Blaster 16",
        "   6. Pro Audio Spectrum",
        "",
        " Select Base I/O Address: ",
        "   1. 210h",
        "   2. 220h",
        "   3. 230h",
        "   4. 240h",
        "   5. 250h",
        "   6. 260h",
        "   Any other key for auto-detect.",
        "",
        " Select IRQ: ",
        "   1. IRQ 2",
        "   2. IRQ 3",
        "   3. IRQ 5",
        "   4. IRQ 7",
        "   5. IRQ 11",
        "   6. IRQ 12",
        "   Any other key for auto-detect.",
        "",
        " Select DMA Channel: ",
        "   1. DMA Channel 1",
        "   2. DMA Channel 2",
        "   3. DMA Channel 3",
        "   4. DMA Channel 5",
        "   Any other key for auto-detect.",
    };
    const int lines = static_cast<int>(expected.size());
    // The list has 33 lines, and the cursor ends on the line after them, so 34 rows must fit or
    // scrolling would shift every row.
    ASSERT_LE(lines + 1, machine.vga.text_rows);
    for (int r = 0; r < lines; ++r) {
        EXPECT_EQ(WrittenRow(machine, r, attr), expected[r]) << "row " << r;
    }
    EXPECT_EQ(ConWhereY(), lines + 1) << "every line ended";
    EXPECT_EQ(ConWhereX(), 1);
    EXPECT_EQ(WrittenRow(machine, lines, attr), "") << "no key was echoed";
}

}  // namespace
}  // namespace zb::test
