// Code page 866: bytes to UTF-8 and characters to their codes.
#include <gtest/gtest.h>

#include "platform/cp866.h"

namespace zb {
namespace {

TEST(Cp866, DecodesCyrillicAndBoxDrawing) {
    EXPECT_EQ(Cp866ToUtf8("\x8D\xA5 \xE1"), "Не с");
    EXPECT_EQ(Cp866ToUtf8("\xC4\xB3"), "─│");
    EXPECT_EQ(UnicodeToCp866(U'я'), 0xEF);
    EXPECT_EQ(UnicodeToCp866(U'€'), -1);
}

}  // namespace
}  // namespace zb
