// The demo's heap calls and state resets: blocks against the heap budget, aligned frames that
// keep 4 KiB free, run-time error 203, and ResetDemoState running every registered reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/program_exit.h"
#include "runtime/heapmem.h"
#include "runtime/state_reset.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

class HeapTest : public test::MachineTest {};

TEST_F(HeapTest, ExhaustedHeapIsRuntimeError203) {
    machine.heap.budget = 100000;
    Seg a = GetMem(64000);
    ASSERT_NE(a, nullptr);
    try {
        GetMem(64000);
        FAIL() << "allocated past the budget";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 203);
    }
    FreeMem(a, 64000);
    EXPECT_EQ(machine.heap.used, 0u);
}

TEST_F(HeapTest, AlignedFramesLeaveFourKilobytesOfHeap) {
    machine.heap = Heap{};
    machine.heap.budget = 64000 + 8 + 4096;
    Seg a = AllocAligned(64000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(machine.heap.Free(), 4096u + 8u) << "the spare 8 bytes go back to the heap";
    FreeMem(a, 64000);
    machine.heap.budget = 64000 + 8 + 4095;
    EXPECT_EQ(AllocAligned(64000), nullptr);
    EXPECT_EQ(machine.heap.used, 0u);
}

TEST_F(HeapTest, BlocksCountTheirNominalSizeAndFramesReadZeroPastIt) {
    const uint32_t before = machine.heap.used;
    Seg a = GetMem(65536);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(machine.heap.used, before + 65536);
    a[0] = 1, a[65535] = 2;
    FreeMem(a, 65536);
    EXPECT_EQ(machine.heap.used, before);
    Seg f = AllocAligned(64000);
    ASSERT_NE(f, nullptr);
    // Bytes 64000.. of a frame are the zero "spare byte" the transparent copy may read.
    for (uint32_t i = 64000; i < 65536; ++i) ASSERT_EQ(f[i], 0) << i;
    FreeMem(f, 64000);
}

TEST_F(HeapTest, ReleasedSegmentsComeBackClearedAndNeverShared) {
    // Released segments are handed out again: each new block reads zero throughout and no two
    // live blocks share a segment.
    Seg a = GetMem(1000), b = GetMem(64000), c = GetMem(8);
    for (Seg s : {a, b, c}) std::fill(s, s + kSegmentBytes, uint8_t{0xA5});
    FreeMem(a, 1000);
    FreeMem(c, 8);
    Seg d = GetMem(64000), e = GetMem(16), f = GetMem(300);
    const Seg live[] = {b, d, e, f};
    for (size_t i = 0; i < std::size(live); ++i) {
        for (size_t j = i + 1; j < std::size(live); ++j) EXPECT_NE(live[i], live[j]);
    }
    for (Seg s : {d, e, f}) {
        EXPECT_EQ(std::count(s, s + kSegmentBytes, uint8_t{0}), kSegmentBytes);
    }
    EXPECT_EQ(machine.heap.LiveBlocks(), 4u);
    for (const auto& [s, size] : {std::pair{b, 64000u}, {d, 64000u}, {e, 16u}, {f, 300u}}) {
        FreeMem(s, size);
    }
}

int gResetProbe = 0;
const StateReset kProbeReset([] { gResetProbe = 7; });

TEST(StateResets, ResetDemoStateRunsEveryRegisteredReset) {
    gResetProbe = 1;
    ResetDemoState();
    EXPECT_EQ(gResetProbe, 7);
}

}  // namespace
}  // namespace zb
