// The BIOS keyboard buffer: a ring of 16 words that holds 15 keys.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/keyboard.h"

namespace zb {
namespace {

TEST(KeyboardBuffer, HoldsFifteenKeysAndWrapsAround) {
    KeyboardBuffer kb;
    int stored = 0;
    for (int i = 0; i < 20; ++i) stored += kb.Push(static_cast<uint16_t>(i));
    EXPECT_EQ(stored, 15);
    uint16_t k;
    for (int round = 0; round < 40; ++round) {  // keep going around the ring
        ASSERT_TRUE(kb.Pop(k));
        ASSERT_TRUE(kb.Push(static_cast<uint16_t>(100 + round)));
    }
    int n = 0;
    while (kb.Pop(k)) ++n;
    EXPECT_EQ(n, 15);
    EXPECT_EQ(k, 139);
    EXPECT_TRUE(kb.head >= kKbdBufferStart && kb.head < kKbdBufferEnd);
}

}  // namespace
}  // namespace zb
