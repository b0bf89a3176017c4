#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/datadir.h"
#include "platform/dos.h"
#include "platform/fonts.h"
#include "session/keyscript.h"
#include "platform/program_exit.h"
#include "platform/vga.h"
#include "runtime/heapmem.h"
#include "support/machine_fixture.h"
#include "support/text_screen.h"

namespace zb {
namespace {

using test::MachineTest;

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

TEST(KeyScript, ParsesTypedAndTimedKeys) {
    std::string err;
    auto s = ParseKeyScript("5,x,@120:esc,f1,@3:up,space", err);
    ASSERT_TRUE(s) << err;
    EXPECT_EQ(s->initial,
              (std::vector<uint16_t>{KeyWordForChar('5'), KeyWordForChar('x'), 0x3B00, 0x3920}));
    // In the order they come, whatever the order listed.
    EXPECT_EQ(s->timed, (std::vector<LandedKey>{{3, 0, 0x4800}, {120, 0, 0x011B}}));
    for (const char* bad : {"5,,6", "@x:5", "@0:5", "@12", "f13", "\x01"}) {
        EXPECT_FALSE(ParseKeyScript(bad, err)) << bad;
    }
    EXPECT_TRUE(ParseKeyScript("", err));
}

// The named keys are the BIOS words of a US keyboard: scan code high, character low.
TEST(KeyScript, NamedKeysGiveTheirBiosWords) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"tab", 0x0F09},       {"esc", 0x011B}, {"enter", 0x1C0D}, {"space", 0x3920},
        {"backspace", 0x0E08}, {"up", 0x4800},  {"down", 0x5000},  {"left", 0x4B00},
        {"right", 0x4D00},     {"f1", 0x3B00},  {"f10", 0x4400},   {"f11", 0x8500},
        {"f12", 0x8600},
    };
    for (const auto& [name, word] : cases) {
        std::string err;
        const auto s = ParseKeyScript(std::string(name) + ",@7:" + name, err);
        ASSERT_TRUE(s) << name << ": " << err;
        EXPECT_EQ(s->initial, std::vector<uint16_t>{word}) << name;
        EXPECT_EQ(s->timed, (std::vector<LandedKey>{{7, 0, word}})) << name;
    }
    std::string err;
    EXPECT_FALSE(ParseKeyScript("TAB", err)) << "key names are lower case";
}

TEST(DosNames, RefuseEverythingOutsideTheDataDirectory) {
    EXPECT_EQ(SplitDosName("stuff\\storm.pcx"), (std::vector<std::string>{"stuff", "storm.pcx"}));
    EXPECT_EQ(SplitDosName("kvor.GDM"), (std::vector<std::string>{"kvor.GDM"}));
    for (const char* bad : {"", "\\stuff\\x", "/etc/passwd", "C:\\x", "stuff\\..\\..\\x", "..",
                            "stuff\\\\x", "stuff\\", ".\\x"}) {
        EXPECT_FALSE(SplitDosName(bad)) << bad;
    }
}

class DataDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("zb-data-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(root / "data" / "STUFF");
        Write(root / "data" / "STUFF" / "STORM.PCX", "pcx");
        Write(root / "data" / "KVOR.gdm", "gdm");
        Write(root / "secret.txt", "secret");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    static void Write(const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    std::filesystem::path root;
};

TEST_F(DataDirTest, MatchesEveryComponentCaseInsensitively) {
    auto src = MakeDirectorySource(root / "data");
    auto f = src->ReadFile("stuff\\storm.pcx");
    ASSERT_TRUE(f);
    EXPECT_EQ(std::string(f->begin(), f->end()), "pcx");
    EXPECT_TRUE(src->ReadFile("kvor.GDM"));
    EXPECT_FALSE(src->ReadFile("stuff\\nothing.pcx"));
    EXPECT_FALSE(src->ReadFile("..\\secret.txt"));
    EXPECT_FALSE(src->ReadFile("stuff"));  // a folder is not a file
}

TEST_F(DataDirTest, SymbolicLinksCannotLeadOut) {
    std::error_code ec;
    std::filesystem::create_symlink(root / "secret.txt", root / "data" / "stuff_link.txt", ec);
    if (ec) GTEST_SKIP() << "no symlinks here";
    auto src = MakeDirectorySource(root / "data");
    EXPECT_FALSE(src->ReadFile("stuff_link.txt"));
}

TEST_F(DataDirTest, ResolutionPrefersExplicitThenCurrentThenBuiltIn) {
    auto explicit_src = ResolveDataSource(root / "data", root);
    EXPECT_EQ(explicit_src->Describe(), (root / "data").string());
    Write(root / "data" / "KVOR.GDM", "gdm");
    auto cwd_src = ResolveDataSource(std::nullopt, root / "data");
    EXPECT_EQ(cwd_src->Describe(), (root / "data").string());
    std::filesystem::create_directories(root / "empty");
    auto pack_src = ResolveDataSource(std::nullopt, root / "empty");
    EXPECT_EQ(pack_src->Describe(), "built-in pack");
}

// The current directory is the data directory only when it holds the module and the pictures'
// folder (any case); one of them alone, or a folder named like the module, leaves the show on
// the built-in pack.
TEST_F(DataDirTest, TheCurrentDirectoryCountsOnlyWithTheModuleAndThePicturesFolder) {
    struct Case {
        const char* name;
        bool module, module_is_folder, stuff;
        bool taken;
    } cases[] = {
        {"both", true, false, true, true},
        {"module-only", true, false, false, false},
        {"stuff-only", false, false, true, false},
        {"module-folder", false, true, true, false},
    };
    for (const Case& c : cases) {
        const auto dir = root / c.name;
        std::filesystem::create_directories(dir);
        if (c.module) Write(dir / "KVOR.gdm", "gdm");
        if (c.module_is_folder) std::filesystem::create_directories(dir / "kvor.GDM");
        if (c.stuff) std::filesystem::create_directories(dir / "Stuff");
        EXPECT_EQ(ResolveDataSource(std::nullopt, dir)->Describe(),
                  c.taken ? dir.string() : "built-in pack")
            << c.name;
    }
}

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

// The standard table of the 256-colour mode, entry by entry: the sixteen EGA colours, the grey
// ramp, then nine hue circles of 24 (three brightnesses in high, medium and low saturation),
// and eight black entries.
constexpr uint8_t kStandardVgaPalette[256][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},  // 0
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},  // 4
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},  // 8
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},  // 12
    {0x00, 0x00, 0x00}, {0x05, 0x05, 0x05}, {0x08, 0x08, 0x08}, {0x0B, 0x0B, 0x0B},  // 16
    {0x0E, 0x0E, 0x0E}, {0x11, 0x11, 0x11}, {0x14, 0x14, 0x14}, {0x18, 0x18, 0x18},  // 20
    {0x1C, 0x1C, 0x1C}, {0x20, 0x20, 0x20}, {0x24, 0x24, 0x24}, {0x28, 0x28, 0x28},  // 24
    {0x2D, 0x2D, 0x2D}, {0x32, 0x32, 0x32}, {0x38, 0x38, 0x38}, {0x3F, 0x3F, 0x3F},  // 28
    {0x00, 0x00, 0x3F}, {0x10, 0x00, 0x3F}, {0x1F, 0x00, 0x3F}, {0x2F, 0x00, 0x3F},  // 32
    {0x3F, 0x00, 0x3F}, {0x3F, 0x00, 0x2F}, {0x3F, 0x00, 0x1F}, {0x3F, 0x00, 0x10},  // 36
    {0x3F, 0x00, 0x00}, {0x3F, 0x10, 0x00}, {0x3F, 0x1F, 0x00}, {0x3F, 0x2F, 0x00},  // 40
    {0x3F, 0x3F, 0x00}, {0x2F, 0x3F, 0x00}, {0x1F, 0x3F, 0x00}, {0x10, 0x3F, 0x00},  // 44
    {0x00, 0x3F, 0x00}, {0x00, 0x3F, 0x10}, {0x00, 0x3F, 0x1F}, {0x00, 0x3F, 0x2F},  // 48
    {0x00, 0x3F, 0x3F}, {0x00, 0x2F, 0x3F}, {0x00, 0x1F, 0x3F}, {0x00, 0x10, 0x3F},  // 52
    {0x1F, 0x1F, 0x3F}, {0x27, 0x1F, 0x3F}, {0x2F, 0x1F, 0x3F}, {0x37, 0x1F, 0x3F},  // 56
    {0x3F, 0x1F, 0x3F}, {0x3F, 0x1F, 0x37}, {0x3F, 0x1F, 0x2F}, {0x3F, 0x1F, 0x27},  // 60
    {0x3F, 0x1F, 0x1F}, {0x3F, 0x27, 0x1F}, {0x3F, 0x2F, 0x1F}, {0x3F, 0x37, 0x1F},  // 64
    {0x3F, 0x3F, 0x1F}, {0x37, 0x3F, 0x1F}, {0x2F, 0x3F, 0x1F}, {0x27, 0x3F, 0x1F},  // 68
    {0x1F, 0x3F, 0x1F}, {0x1F, 0x3F, 0x27}, {0x1F, 0x3F, 0x2F}, {0x1F, 0x3F, 0x37},  // 72
    {0x1F, 0x3F, 0x3F}, {0x1F, 0x37, 0x3F}, {0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x3F},  // 76
    {0x2D, 0x2D, 0x3F}, {0x31, 0x2D, 0x3F}, {0x36, 0x2D, 0x3F}, {0x3A, 0x2D, 0x3F},  // 80
    {0x3F, 0x2D, 0x3F}, {0x3F, 0x2D, 0x3A}, {0x3F, 0x2D, 0x36}, {0x3F, 0x2D, 0x31},  // 84
    {0x3F, 0x2D, 0x2D}, {0x3F, 0x31, 0x2D}, {0x3F, 0x36, 0x2D}, {0x3F, 0x3A, 0x2D},  // 88
    {0x3F, 0x3F, 0x2D}, {0x3A, 0x3F, 0x2D}, {0x36, 0x3F, 0x2D}, {0x31, 0x3F, 0x2D},  // 92
    {0x2D, 0x3F, 0x2D}, {0x2D, 0x3F, 0x31}, {0x2D, 0x3F, 0x36}, {0x2D, 0x3F, 0x3A},  // 96
    {0x2D, 0x3F, 0x3F}, {0x2D, 0x3A, 0x3F}, {0x2D, 0x36, 0x3F}, {0x2D, 0x31, 0x3F},  // 100
    {0x00, 0x00, 0x1C}, {0x07, 0x00, 0x1C}, {0x0E, 0x00, 0x1C}, {0x15, 0x00, 0x1C},  // 104
    {0x1C, 0x00, 0x1C}, {0x1C, 0x00, 0x15}, {0x1C, 0x00, 0x0E}, {0x1C, 0x00, 0x07},  // 108
    {0x1C, 0x00, 0x00}, {0x1C, 0x07, 0x00}, {0x1C, 0x0E, 0x00}, {0x1C, 0x15, 0x00},  // 112
    {0x1C, 0x1C, 0x00}, {0x15, 0x1C, 0x00}, {0x0E, 0x1C, 0x00}, {0x07, 0x1C, 0x00},  // 116
    {0x00, 0x1C, 0x00}, {0x00, 0x1C, 0x07}, {0x00, 0x1C, 0x0E}, {0x00, 0x1C, 0x15},  // 120
    {0x00, 0x1C, 0x1C}, {0x00, 0x15, 0x1C}, {0x00, 0x0E, 0x1C}, {0x00, 0x07, 0x1C},  // 124
    {0x0E, 0x0E, 0x1C}, {0x11, 0x0E, 0x1C}, {0x15, 0x0E, 0x1C}, {0x18, 0x0E, 0x1C},  // 128
    {0x1C, 0x0E, 0x1C}, {0x1C, 0x0E, 0x18}, {0x1C, 0x0E, 0x15}, {0x1C, 0x0E, 0x11},  // 132
    {0x1C, 0x0E, 0x0E}, {0x1C, 0x11, 0x0E}, {0x1C, 0x15, 0x0E}, {0x1C, 0x18, 0x0E},  // 136
    {0x1C, 0x1C, 0x0E}, {0x18, 0x1C, 0x0E}, {0x15, 0x1C, 0x0E}, {0x11, 0x1C, 0x0E},  // 140
    {0x0E, 0x1C, 0x0E}, {0x0E, 0x1C, 0x11}, {0x0E, 0x1C, 0x15}, {0x0E, 0x1C, 0x18},  // 144
    {0x0E, 0x1C, 0x1C}, {0x0E, 0x18, 0x1C}, {0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x1C},  // 148
    {0x14, 0x14, 0x1C}, {0x16, 0x14, 0x1C}, {0x18, 0x14, 0x1C}, {0x1A, 0x14, 0x1C},  // 152
    {0x1C, 0x14, 0x1C}, {0x1C, 0x14, 0x1A}, {0x1C, 0x14, 0x18}, {0x1C, 0x14, 0x16},  // 156
    {0x1C, 0x14, 0x14}, {0x1C, 0x16, 0x14}, {0x1C, 0x18, 0x14}, {0x1C, 0x1A, 0x14},  // 160
    {0x1C, 0x1C, 0x14}, {0x1A, 0x1C, 0x14}, {0x18, 0x1C, 0x14}, {0x16, 0x1C, 0x14},  // 164
    {0x14, 0x1C, 0x14}, {0x14, 0x1C, 0x16}, {0x14, 0x1C, 0x18}, {0x14, 0x1C, 0x1A},  // 168
    {0x14, 0x1C, 0x1C}, {0x14, 0x1A, 0x1C}, {0x14, 0x18, 0x1C}, {0x14, 0x16, 0x1C},  // 172
    {0x00, 0x00, 0x10}, {0x04, 0x00, 0x10}, {0x08, 0x00, 0x10}, {0x0C, 0x00, 0x10},  // 176
    {0x10, 0x00, 0x10}, {0x10, 0x00, 0x0C}, {0x10, 0x00, 0x08}, {0x10, 0x00, 0x04},  // 180
    {0x10, 0x00, 0x00}, {0x10, 0x04, 0x00}, {0x10, 0x08, 0x00}, {0x10, 0x0C, 0x00},  // 184
    {0x10, 0x10, 0x00}, {0x0C, 0x10, 0x00}, {0x08, 0x10, 0x00}, {0x04, 0x10, 0x00},  // 188
    {0x00, 0x10, 0x00}, {0x00, 0x10, 0x04}, {0x00, 0x10, 0x08}, {0x00, 0x10, 0x0C},  // 192
    {0x00, 0x10, 0x10}, {0x00, 0x0C, 0x10}, {0x00, 0x08, 0x10}, {0x00, 0x04, 0x10},  // 196
    {0x08, 0x08, 0x10}, {0x0A, 0x08, 0x10}, {0x0C, 0x08, 0x10}, {0x0E, 0x08, 0x10},  // 200
    {0x10, 0x08, 0x10}, {0x10, 0x08, 0x0E}, {0x10, 0x08, 0x0C}, {0x10, 0x08, 0x0A},  // 204
    {0x10, 0x08, 0x08}, {0x10, 0x0A, 0x08}, {0x10, 0x0C, 0x08}, {0x10, 0x0E, 0x08},  // 208
    {0x10, 0x10, 0x08}, {0x0E, 0x10, 0x08}, {0x0C, 0x10, 0x08}, {0x0A, 0x10, 0x08},  // 212
    {0x08, 0x10, 0x08}, {0x08, 0x10, 0x0A}, {0x08, 0x10, 0x0C}, {0x08, 0x10, 0x0E},  // 216
    {0x08, 0x10, 0x10}, {0x08, 0x0E, 0x10}, {0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x10},  // 220
    {0x0B, 0x0B, 0x10}, {0x0C, 0x0B, 0x10}, {0x0D, 0x0B, 0x10}, {0x0F, 0x0B, 0x10},  // 224
    {0x10, 0x0B, 0x10}, {0x10, 0x0B, 0x0F}, {0x10, 0x0B, 0x0D}, {0x10, 0x0B, 0x0C},  // 228
    {0x10, 0x0B, 0x0B}, {0x10, 0x0C, 0x0B}, {0x10, 0x0D, 0x0B}, {0x10, 0x0F, 0x0B},  // 232
    {0x10, 0x10, 0x0B}, {0x0F, 0x10, 0x0B}, {0x0D, 0x10, 0x0B}, {0x0C, 0x10, 0x0B},  // 236
    {0x0B, 0x10, 0x0B}, {0x0B, 0x10, 0x0C}, {0x0B, 0x10, 0x0D}, {0x0B, 0x10, 0x0F},  // 240
    {0x0B, 0x10, 0x10}, {0x0B, 0x0F, 0x10}, {0x0B, 0x0D, 0x10}, {0x0B, 0x0C, 0x10},  // 244
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},  // 248
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},  // 252
};

TEST(VgaPalettes, DefaultPaletteIsTheStandardTable) {
    const auto& p = VgaDefaultPalette256();
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p[3 * i + k], kStandardVgaPalette[i][k])
                << "entry " << i << " component " << k;
        }
    }
    using A = std::array<int, 3>;
    const auto& t = VgaTextModePalette();
    EXPECT_EQ((A{t[3 * 20], t[3 * 20 + 1], t[3 * 20 + 2]}), (A{42, 21, 0}));  // brown
    EXPECT_EQ((A{t[3 * 63], t[3 * 63 + 1], t[3 * 63 + 2]}), (A{63, 63, 63}));
}

TEST(Cp866, DecodesCyrillicAndBoxDrawing) {
    EXPECT_EQ(Cp866ToUtf8("\x8D\xA5 \xE1"), "Не с");
    EXPECT_EQ(Cp866ToUtf8("\xC4\xB3"), "─│");
    EXPECT_EQ(UnicodeToCp866(U'я'), 0xEF);
    EXPECT_EQ(UnicodeToCp866(U'€'), -1);
}

class TextPictureTest : public MachineTest {};

TEST_F(TextPictureTest, CellsAreNineDotsWideInTheAttributeColours) {
    ConTextColor(14);
    ConTextBackground(1);
    ConWrite("A");
    machine.vga.cursor_visible = false;
    Picture pic;
    ComposePicture(machine.vga, 0, pic);
    ASSERT_EQ(pic.kind, Picture::Kind::Text);
    ASSERT_EQ(pic.width, 720);
    const auto glyph = Font8x16().subspan('A' * 16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool lit = x < 8 && (glyph[y] & (0x80 >> x));
            const uint8_t* px = &pic.rgb[(y * 720 + x) * 3];
            // yellow (3F,3F,15) on blue (00,00,2A)
            const std::array<int, 3> want =
                lit ? std::array<int, 3>{255, 255, 85} : std::array<int, 3>{0, 0, 170};
            ASSERT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), want) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace zb
