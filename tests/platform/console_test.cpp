// Console output: writes wrap and scroll in the text attribute, the cursor moves.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/vga.h"
#include "support/machine_fixture.h"
#include "support/text_screen.h"

namespace zb {
namespace {

using test::MachineTest;

class ConsoleTest : public MachineTest {
  protected:
    std::string Row(int r) { return test::TextScreenReader(machine).Row(r); }
};

TEST_F(ConsoleTest, WritesWrapScrollAndUseTheTextAttribute) {
    ConTextColor(15);
    ConTextBackground(5);
    EXPECT_EQ(Console().text_attr, 0x5F);
    ConClrScr();
    ConWriteLn("one");
    ConWrite(std::string(85, 'x'));
    EXPECT_EQ(Row(0), "one");
    EXPECT_EQ(Row(1), std::string(80, 'x'));
    EXPECT_EQ(Row(2), "xxxxx");
    EXPECT_EQ(machine.vga.text[1], 0x5F);
    for (int i = 0; i < 24; ++i) ConWriteLn("line " + std::to_string(i));
    EXPECT_EQ(Row(24), "");
    EXPECT_EQ(Row(23), "line 23");
    EXPECT_EQ(ConWhereY(), 25);
    ConGotoXY(1, 3);
    ConWrite("a\bb");
    EXPECT_EQ(Row(2).substr(0, 1), "b");
}

}  // namespace
}  // namespace zb
