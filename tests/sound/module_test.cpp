// The module loader: what it accepts, the status of every kind of damage, and the header and
// channel count the set-up takes from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "platform/dos.h"
#include "sound_fixture.h"
#include "support/sparse_file.h"

namespace zb::test {
namespace {

namespace off = gdm::field;

// Loads intact and damaged modules through LoadMusicModule, comparing the status with whether
// gSoundKit holds a module, and then runs SoundSetup to see what it takes from a good one. Most
// loads go through LoadBytes, which puts the bytes beside the driver files, opens them, loads from
// a start offset and closes the handle. Damage is placed with named header fields and the layout
// reported by the module writer; Put32 patches such a field in little-endian order. A loaded
// module outlives its file handle, so the table test releases it between cases.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class ModuleTest : public SoundTest {
  protected:
    // Expects a valid handle with EXPECT, since a fatal ASSERT cannot be used in a function that
    // returns a value. The header stays in header_ for the caller to look at.
    uint16_t LoadBytes(std::vector<uint8_t> bytes, uint32_t start = 0) {
        Files files = DriverFiles();
        files.emplace_back("kvor.GDM", std::move(bytes));
        SetFiles(std::move(files));
        uint16_t err = 0;
        const uint16_t handle = DosOpen("kvor.GDM", err);
        EXPECT_NE(handle, 0);
        uint16_t use_ems = 0;
        const uint16_t status = LoadMusicModule(handle, start, use_ems, header_);
        DosClose(handle);
        return status;
    }
    GdmHeader header_;
};

TEST_F(ModuleTest, DamagedModulesGiveTheirStatus) {
    packgen::GdmLayout layout;
    const std::vector<uint8_t> good = TestModuleBytes(4, &layout);
    auto with = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    auto with32 = [&](size_t at, uint32_t v) {
        auto b = good;
        Put32(b, at, v);
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    // The message starts 5 bytes before the end and claims 10, so it runs 5 bytes over. Its offset
    // alone is still inside the file, and the loader has to consider the length too.
    auto message_past_end = with32(off::kMessageOffset, layout.size - 5);
    Put32(message_past_end, off::kMessageLength, 10);
    const size_t flags0 = layout.sample_header_offset + 57;
    // These two are written whole by the module writer, with consistent offsets, so the refusal
    // comes from their contents and not from broken structure.
    packgen::GdmModule refused = TestModule(4);
    refused.header.version_major = 2;
    packgen::GdmModule no_first_channel = TestModule(4);
    no_first_channel.header.channel_map[0] = 255;
    // The signatures are judged first: a file too short to hold them gives 3, while one cut at 100
    // bytes still has them and gives 1. The offset 0xFFFFFFF0 would wrap if a length were added in
    // 32 bits. Setting the high byte of a pattern length to 0xFF makes it at least 65280, far more
    // than this small module holds.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t status;
    } cases[] = {
        {"good", good, 0},
        {"module signature", with(off::kSignature + 3, 0xFF), 3},
        {"format signature", with(off::kFormatId, 'g'), 3},
        {"empty file", {}, 3},
        {"three bytes", cut(3), 3},
        {"header cut short", cut(100), 1},
        {"orders past the end", with32(off::kOrderTableOffset, layout.size), 1},
        {"orders offset huge", with32(off::kOrderTableOffset, 0xFFFFFFF0u), 1},
        {"too many patterns", with(off::kLastPattern, 200), 1},
        {"pattern length beyond the file", with(layout.pattern_offset + 1, 0xFF), 1},
        {"pattern length below two", with32(layout.pattern_offset, 0), 1},
        {"too many samples", with(off::kLastSample, 100), 1},
        {"sample data cut short", cut(layout.size - 1), 1},
        {"sample length huge", with32(layout.sample_header_offset + 45, 0x7FFFFFFF), 1},
        {"message past the end", message_past_end, 1},
        {"compressed sample", with(flags0, good[flags0] | 0x10), 5},
        {"version the player refuses", packgen::WriteGdm(refused), 1},
        {"first channel unused", packgen::WriteGdm(no_first_channel), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadBytes(c.bytes), c.status) << c.what;
        EXPECT_EQ(gSoundKit.module != nullptr, c.status == 0) << c.what;
        // Without the release, the module of the "good" case could still be there when a damaged
        // one is checked for leaving none.
        ReleaseMusicModule();
    }
}

TEST_F(ModuleTest, ModuleIsReadFromTheStartOffsetOfTheOpenFile) {
    std::vector<uint8_t> bytes(300, 0x55);
    const auto module = TestModuleBytes(4);
    bytes.insert(bytes.end(), module.begin(), module.end());
    // The module's own offsets count from its start, so it loads from behind 300 bytes of filler,
    // while reading at 0 meets the filler and finds no signature.
    EXPECT_EQ(LoadBytes(bytes, 300), 0);
    EXPECT_EQ(LoadBytes(bytes, 0), 3);
    EXPECT_EQ(LoadBytes(bytes, 100000), 3) << "a start past the end finds no module";
}

// The module must fit in conventional memory (640 KiB); a larger file is corrupt before
// anything is read, and a file of 4 GiB and more is never taken at its size modulo 2^32 (which
// would be the whole module here).
TEST_F(ModuleTest, AFileLargerThanConventionalMemoryIsCorrupt) {
    const std::vector<uint8_t> module = TestModuleBytes(4);
    auto padded = [&](size_t n) {
        auto b = module;
        b.resize(n, 0);
        return b;
    };
    // Zeros after the module's last part do no harm: 655360 bytes load, and one more is refused.
    EXPECT_EQ(LoadBytes(padded(640 * 1024)), 0);
    EXPECT_EQ(LoadBytes(padded(640 * 1024 + 1)), 1);
    std::vector<uint8_t> after_start(1000 + 640 * 1024, 0);
    std::fill_n(after_start.begin(), 1000, uint8_t{0x55});
    std::copy(module.begin(), module.end(), after_start.begin() + 1000);
    // The file has 656360 bytes, over the limit as a whole, but exactly 655360 remain from offset
    // 1000.
    EXPECT_EQ(LoadBytes(after_start, 1000), 0) << "the limit counts from the start offset";

    const ScratchDir scratch("hugegdm");
    const auto& dir = scratch.path();
    // The size is 4 GiB plus the module, so its low 32 bits alone would look like the intact
    // module. Where the file cannot be made, the checks above have already run.
    if (!WriteSparseFile(dir / "kvor.GDM", module, 4 * kGiB + module.size())) {
        GTEST_SKIP() << "no sparse files here";
    }
    // Serves the file from disk in place of the in-memory list, which is why the handle is opened
    // and closed here and not by LoadBytes.
    machine.dos.source = MakeDirectorySource(dir);
    uint16_t err = 0, use_ems = 0;
    const uint16_t handle = DosOpen("kvor.GDM", err);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(LoadMusicModule(handle, 0, use_ems, header_), 1);
    // The load from offset 1000 succeeded and was not released here, so null also shows that a
    // failed load keeps no earlier module.
    EXPECT_EQ(gSoundKit.module, nullptr);
    DosClose(handle);
}

TEST_F(ModuleTest, HeaderHoldsTheChannelMap) {
    ASSERT_EQ(LoadBytes(TestModuleBytes(4)), 0);
    EXPECT_EQ(header_.PanMap[0], 3);
    EXPECT_EQ(header_.PanMap[1], 12);
    EXPECT_EQ(header_.PanMap[3], 12);
    // TestModule fills four entries with 3 and 12 in turn; 255 marks the other channels as unused.
    for (int c = 4; c < 32; ++c) EXPECT_EQ(header_.PanMap[c], 255) << c;
    EXPECT_EQ(header_.Tempo, 6);
    EXPECT_EQ(header_.Bpm, 125);
}

TEST_F(ModuleTest, WithoutAPlayerTheModuleTypeIsUnknown) {
    // Takes away the player that the SoundTest constructor installed. The next test builds a new
    // fixture and so gets it back.
    SetModulePlayerFactory(nullptr);
    EXPECT_EQ(LoadBytes(TestModuleBytes(4)), 2);
    EXPECT_EQ(gSoundKit.module, nullptr);
}

TEST_F(ModuleTest, SetUpCountsTheChannelsTheModuleUses) {
    for (int channels : {4, 32}) {
        ResetSoundState();
        Files files = DriverFiles();
        // The extension is in lower case here and in upper case elsewhere; set-up must find the
        // module under both.
        files.emplace_back("kvor.gdm", TestModuleBytes(channels));
        SetFiles(std::move(files));
        for (char k : {'5', 'x', 'x', 'x'}) PressKey(k);
        SoundSetup();
        EXPECT_EQ(gSound.ChannelCount, channels);
        EXPECT_EQ(gSoundKit.mixed_channels, channels);
        EXPECT_EQ(gSound.DriverFile, "STUFF\\SB16.MSE");
        // Auto-detection in all three menus: the values the driver found come back.
        EXPECT_EQ(gSound.SoundPort, 0x220);
        EXPECT_EQ(gSound.SoundIrq, 7);
        EXPECT_EQ(gSound.SoundDma, 1);
        EXPECT_TRUE(gSoundKit.output_running);
        // Set-up starts the output but not the music, so the two flags differ at this point.
        EXPECT_FALSE(gSoundKit.music_playing);
        EXPECT_TRUE(machine.dos.open_files.empty()) << "the module file is closed";
    }
}

TEST_F(ModuleTest, ExpandedMemoryIsDetectedAndTheModuleLoadsEitherWay) {
    for (bool ems : {false, true}) {
        ResetSoundState();
        gSoundKit.ems_manager_installed = ems;
        Files files = DriverFiles();
        files.emplace_back("kvor.GDM", TestModuleBytes(4));
        SetFiles(std::move(files));
        // Chooses SB1X.MSE, 220h, IRQ 7 and DMA channel 3. Channel 3 differs from the 1 that
        // auto-detection gives above, so it shows that the chosen value is kept.
        for (char k : {'2', '2', '4', '3'}) PressKey(k);
        SoundSetup();
        EXPECT_EQ(gSound.UseEms, ems ? 1 : 0);
        EXPECT_TRUE(gSoundKit.output_running);
        EXPECT_EQ(gSound.SoundPort, 0x220);
        EXPECT_EQ(gSound.SoundIrq, 7);
        EXPECT_EQ(gSound.SoundDma, 3);
    }
}

}  // namespace
}  // namespace zb::test
