#include "display/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/copy_transparent.h"
#include "platform/avx2_forms.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/io.h"
#include "platform/timing.h"
#include "runtime/heapmem.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

class FrameTest : public test::MachineTest {
  protected:
    void SetUp() override {
        for (int y = 0; y < 200; ++y) gDisplay.RowOffset[y] = static_cast<uint16_t>(y * 320);
        src = GetMem(64000);
        dst = GetMem(64000);
    }
    Seg src = nullptr;
    Seg dst = nullptr;
};

TEST_F(FrameTest, OddCountsCopyWholeWordsButClearEveryByte) {
    for (int i = 0; i < 8; ++i) src[i] = 0x11, dst[i] = 0xEE;
    CopyBuffer({src, 0}, {dst, 0}, 5);
    EXPECT_EQ(dst[3], 0x11);
    EXPECT_EQ(dst[4], 0xEE) << "the odd last byte is not copied";
    ClearBuffer({dst, 0}, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dst[i], 0) << i;
    EXPECT_EQ(dst[5], 0xEE);
}

TEST_F(FrameTest, CopyTransparentGivesShapesAZeroBorderAndSkipsByteZero) {
    std::fill_n(dst, 64001, 0xAA);
    const int y = 57, p = y * 320 + 100;
    src[p] = 7;
    CopyTransparent(src, dst, 0);
    for (int q = 0; q < 64000; ++q) {
        const uint8_t want = q == p ? 7 : (q == p - 1 || q == p + 1) ? 0 : 0xAA;
        ASSERT_EQ(dst[q], want) << "byte " << q;
    }
    std::fill_n(src, 64000, 5);
    dst[0] = 0x42;
    CopyTransparent(src, dst, 0);
    EXPECT_EQ(dst[0], 0x42) << "position 0 is never taken";
    EXPECT_EQ(dst[1], 5);
}

TEST_F(FrameTest, CopyTransparentWithKeyFFActsAsPlainCopyFromByteTwo) {
    for (int q = 0; q < 64000; ++q) src[q] = static_cast<uint8_t>(q % 2 ? 0x00 : 0xFF);
    src[1] = 0xFF;
    src[2] = 0x00;  // the pair (S[1], S[2]) equals the key: byte 1 is skipped
    std::fill_n(dst, 64000, 0x33);
    CopyTransparent(src, dst, 0x00FF);
    EXPECT_EQ(dst[0], 0x33);
    EXPECT_EQ(dst[1], 0x33);
    for (int q = 2; q < 64000; ++q) ASSERT_EQ(dst[q], src[q]) << q;
}

// The pair-by-pair definition, descending from 63999 to 1.
void ReferenceCopyTransparent(const uint8_t* s, uint8_t* d, uint16_t key) {
    for (int p = 63999; p >= 1; --p) {
        if ((s[p] | (s[p + 1] << 8)) != key) d[p] = s[p], d[p + 1] = s[p + 1];
    }
}

TEST_F(FrameTest, CopyTransparentFormsMatchThePairByPairDefinition) {
    struct Form {
        const char* name;
        void (*run)(Seg, Seg, uint16_t);
    };
    std::vector<Form> forms = {{"baseline", CopyTransparentBaseline},
                               {"dispatched", CopyTransparent}};
    if (CpuHasAvx2()) forms.push_back({"avx2", CopyTransparentAvx2});
    // Sources: mostly the key's bytes at random, the key's pair everywhere, the key's low
    // byte everywhere, and noise with key pairs at both ends.
    uint32_t x = 12345;
    auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0xFF; };
    for (const Form& form : forms) {
        for (uint16_t key : {0x0000, 0x00FF, 0x0707, 0xFF00, 0x12AB}) {
            const uint8_t lo = key & 0xFF, hi = key >> 8;
            for (int pattern = 0; pattern < 4; ++pattern) {
                SCOPED_TRACE(testing::Message()
                             << form.name << " key " << key << " pattern " << pattern);
                for (int q = 0; q <= 64000; ++q) {
                    const uint32_t r = next();
                    switch (pattern) {
                        case 0:
                            src[q] = r < 100 ? lo : r < 200 ? hi : static_cast<uint8_t>(r);
                            break;
                        case 1:
                            src[q] = q % 2 ? lo : hi;
                            break;
                        case 2:
                            src[q] = lo;
                            break;
                        default:
                            src[q] =
                                q < 5 || q > 63995 ? (q % 2 ? lo : hi) : static_cast<uint8_t>(r);
                            break;
                    }
                }
                std::vector<uint8_t> want(65536);
                for (int q = 0; q < 65536; ++q) want[q] = dst[q] = static_cast<uint8_t>(next());
                ReferenceCopyTransparent(src, want.data(), key);
                form.run(src, dst, key);
                for (int q = 0; q < 65536; ++q) ASSERT_EQ(dst[q], want[q]) << "byte " << q;
            }
        }
    }
}

TEST_F(FrameTest, PixelAccessUsesTheDrawTargetRowsAndWrapsInsideTheSegment) {
    gDisplay.DrawTarget = {dst, 0};
    PutPixel(319, 199, 9);
    EXPECT_EQ(dst[63999], 9);
    EXPECT_EQ(GetPixel(319, 199), 9);
    PutPixelAt(5, 10, 3, src);
    EXPECT_EQ(src[3205], 3);
    PutPixelAt(0, 300, 4, src);  // beyond the screen: the 16-bit offset wraps
    EXPECT_EQ(src[static_cast<uint16_t>(300 * 320)], 4);
}

TEST_F(FrameTest, QueryModeAndSetModeKeepFiftyRowScreens) {
    BiosSetVideoMode(3);
    BiosLoadRom8x8Font(0);
    EXPECT_EQ(QueryMode(), 0x3103);
    SetMode(0x13);
    EXPECT_EQ(QueryMode(), 0x13);
    SetMode(0x3103);
    EXPECT_EQ(machine.vga.text_rows, 50);
    EXPECT_EQ(BdaRowsMinusOne(), 49);
    machine.vga.text_rows = 43;  // a 43-row start-up screen comes back with 25 rows
    EXPECT_EQ(QueryMode(), 3);
    SetMode(QueryMode());
    EXPECT_EQ(machine.vga.text_rows, 25);
}

TEST_F(FrameTest, WaitRetraceEndsTheRetraceInProgressOrTheNextOne) {
    const uint64_t sync = kFirstSyncLine * kDotsPerLine;
    AdvanceTo(sync + 10);  // inside the vertical retrace
    EXPECT_TRUE(InputStatus() & 0x08);
    WaitRetrace();
    EXPECT_EQ(machine.now, kDotsPerFrame);
    EXPECT_FALSE(InputStatus() & 0x08);
    AdvanceTo(machine.now + 100 * kDotsPerLine);  // in the display
    WaitRetrace();
    EXPECT_EQ(machine.now, 2 * kDotsPerFrame);
    EXPECT_EQ(machine.retraces, 2u);
}

TEST_F(FrameTest, FlushKeyboardEmptiesTheBufferAndTheConsolesHalfKey) {
    PressKey('a');
    PressKey('b');
    EXPECT_TRUE(KeyAvailable());
    FlushKeyboard();
    EXPECT_FALSE(KeyAvailable());
    // An extended key read through the console leaves its scan code there: a flush drops it
    // too, so that it cannot end a later scene.
    machine.keyboard.Push(0x3B00);  // F1
    EXPECT_EQ(ConReadKey(), '\0');
    EXPECT_TRUE(ConKeyPressed());
    FlushKeyboard();
    EXPECT_FALSE(ConKeyPressed());
}

// The raster shows rows 0..f in place and row f on every line below when the Offset register
// drops to 0 at scan line 2f.
TEST_F(FrameTest, OffsetWritesMidFrameRepeatTheRowReached) {
    test::CaptureHost host;
    host.keep_pictures = true;
    machine.host = &host;
    SetMode(0x13);
    for (int y = 0; y < 200; ++y)
        std::fill_n(Screen().seg + y * 320, 320, static_cast<uint8_t>(y + 1));
    for (int f : {0, 1, 37, 199}) {
        WaitRetrace();
        PortOutW(0x3D4, 0x2813);
        for (int i = 0; i <= 2 * f; ++i) WaitHRetrace();
        PortOutW(0x3D4, 0x0013);
        WaitRetrace();
        const Picture& pic = host.pictures.at(machine.retraces);
        for (int y = 0; y < 200; ++y) {
            ASSERT_EQ(pic.pixels[y * 320 + 7], (y <= f ? y : f) + 1) << "f=" << f << " row " << y;
        }
    }
    PortOutW(0x3D4, 0x2813);
    WaitRetrace();
    WaitRetrace();
    EXPECT_EQ(host.pictures.at(machine.retraces).pixels[199 * 320], 200);
    machine.host = nullptr;
}

}  // namespace
}  // namespace zb
