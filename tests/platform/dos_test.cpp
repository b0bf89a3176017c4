// DOS files through the data source, and keys read through DOS and the console: extended keys
// as 0 then the scan code, a read with no key coming ends the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/program_exit.h"
#include "session/keyscript.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

using test::MachineTest;

class DosTest : public MachineTest {};

TEST_F(DosTest, FilesReadSeekAndReportMissingNames) {
    SetFiles({{"stuff/a.bin", {1, 2, 3, 4, 5}}});
    uint16_t err;
    EXPECT_EQ(DosOpen("STUFF\\B.BIN", err), 0);
    EXPECT_EQ(err, kDosFileNotFound);
    EXPECT_EQ(DosOpen("..\\a.bin", err), 0);
    EXPECT_EQ(err, kDosPathNotFound);
    const uint16_t h = DosOpen("Stuff\\A.Bin", err);
    ASSERT_NE(h, 0);
    uint8_t buf[8] = {};
    EXPECT_EQ(DosSeek(h, 3, 0, err), 3u);
    EXPECT_EQ(DosRead(h, buf, 8, err), 2u);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(DosRead(h, buf, 8, err), 0u);
    EXPECT_EQ(DosFileSize(h, err), 5u);
    DosClose(h);
    DosRead(h, buf, 1, err);
    EXPECT_EQ(err, kDosInvalidHandle);
}

TEST_F(DosTest, ExtendedKeysReadAsZeroThenScanCode) {
    machine.keyboard.Push(0x4800);
    PressKey('q');
    EXPECT_TRUE(DosInputStatus());
    EXPECT_EQ(DosDirectInput(), 0);
    EXPECT_TRUE(DosInputStatus());
    EXPECT_EQ(DosDirectInput(), 0x48);
    EXPECT_EQ(DosDirectInput(), 'q');
    EXPECT_FALSE(DosInputStatus());
    machine.keyboard.Push(0x3B00);
    EXPECT_EQ(ConReadKey(), 0);
    EXPECT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey(), 0x3B);
}

TEST_F(DosTest, ScriptedTabReadsAsCharacter09h) {
    std::string err;
    const auto s = ParseKeyScript("tab", err);
    ASSERT_TRUE(s) << err;
    machine.keyboard.Push(s->initial.at(0));
    EXPECT_EQ(ConReadKey(), 0x09);
    EXPECT_FALSE(ConKeyPressed());
}

TEST_F(DosTest, ReadingAKeyWithNoneComingEndsTheRun) {
    try {
        ConReadKey();
        FAIL() << "returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 2);
    }
}

}  // namespace
}  // namespace zb
