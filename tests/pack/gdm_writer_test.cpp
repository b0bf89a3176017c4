/*
 * Builds small modules in memory, serialises them with WriteGdm and checks the result in two ways.
 * One test compares fields at their byte offsets; the others give the same bytes to libopenmpt and
 * libxmp and judge what loads and sounds. Apart from the default-module test, they start from
 * SineModule, whose sample has a known pitch, and change a channel map, note or effect. Loudness
 * and pitch of the rendered audio then show whether both players understood the bytes.
 */
#include "gdm_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "players.h"

namespace zb::packgen {
namespace {

using test::kRenderRate;

// One cycle of a sine, 64 bytes, unsigned 8-bit.
std::vector<uint8_t> SineCycle() {
    // Values swing 100 around the midpoint 128, so they stay within 28..228 and cannot overflow a
    // byte.
    std::vector<uint8_t> d(64);
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = static_cast<uint8_t>(
            128 +
            std::lround(100 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 64.0)));
    }
    return d;
}

// A module with one sine sample (C-4 = 261.6 Hz when looped) and one pattern.
GdmModule SineModule(bool looped = true) {
    GdmModule m;
    m.header.title = "writer test";
    GdmSample s;
    s.name = "sine";
    // One cycle is 64 bytes, so C-4 sounds at 16744 / 64 = 261.6 Hz.
    s.c4_rate = 16744;
    // Unlooped, the sample holds 8 cycles, 512 bytes, and lasts 512 / 16744 = 0.03 s at C-4, so it
    // is over long before the late window of the effects test.
    for (int rep = 0; rep < (looped ? 1 : 8); ++rep) {
        const auto cycle = SineCycle();
        s.data.insert(s.data.end(), cycle.begin(), cycle.end());
    }
    if (looped) s.SetLoop(0);
    m.samples.push_back(s);
    m.patterns.resize(1);
    m.orders = {0};
    return m;
}

// A tick lasts 2.5 / 125 = 0.02 s and a row takes six, so a row is 0.12 s. A module timed with
// this must keep that tempo and BPM.
constexpr double kRowSeconds = 6 * 2.5 / 125;  // tempo 6, 125 BPM

TEST(GdmWriter, HeaderFieldsLandAtTheirOffsets) {
    GdmModule m = SineModule();
    m.header.channel_map = GdmHeader::ChannelMap({1, 2, 3});
    m.header.tempo = 5;
    m.header.bpm = 140;
    m.header.global_volume = 50;
    // Three orders make the last index 2 and put the pattern data 3 bytes past the header.
    m.orders = {0, 0, 0};
    GdmLayout layout;
    const auto b = WriteGdm(m, &layout);
    using namespace gdm::field;
    // Little-endian read. The top byte is widened to uint32_t first, because shifting a promoted
    // int of 128 or more by 24 would reach the sign bit.
    auto u32 = [&](size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
    };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "GDM\xFE");
    EXPECT_EQ(std::string(b.begin() + kFormatId, b.begin() + kFormatId + 4), "GMFS");
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + kChannelMap, b.begin() + kChannelMap + 4),
              (std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(b[kTempo], 5);
    EXPECT_EQ(b[kBpm], 140);
    EXPECT_EQ(b[kGlobalVolume], 50);
    EXPECT_EQ(b[kLastOrder], 2);
    EXPECT_EQ(b[kLastPattern], 0);
    EXPECT_EQ(b[kLastSample], 0);
    EXPECT_EQ(u32(kOrderTableOffset), gdm::kHeaderBytes);
    EXPECT_EQ(u32(kPatternOffset), gdm::kHeaderBytes + 3);
    // The one empty pattern: its length word plus 64 row ends.
    EXPECT_EQ(u32(kSampleHeaderOffset), gdm::kHeaderBytes + 3 + 2 + 64);
    EXPECT_EQ(u32(kSampleDataOffset), u32(kSampleHeaderOffset) + gdm::kSampleHeaderBytes);
    EXPECT_EQ(b.size(), u32(kSampleDataOffset) + 64);
    EXPECT_EQ(layout.sample_data_offset, u32(kSampleDataOffset));
    // Whole-sample loop: end stored as length + 1, loop flag with the default-volume flag.
    const size_t sh = u32(kSampleHeaderOffset);
    EXPECT_EQ(u32(sh + 45), 64u);
    EXPECT_EQ(u32(sh + 53), 65u);
    EXPECT_EQ(b[sh + 57], gdm::kSampleLoop | gdm::kSampleDefaultVolume);
}

// A default module (nothing filled in) is still one both players accept, so tests can start
// from it and change one thing.
TEST(GdmWriter, DefaultModuleLoadsInBothPlayers) {
    const auto bytes = WriteGdm(GdmModule{});
    auto mod = test::LoadOpenmpt(bytes);
    ASSERT_TRUE(mod);
    EXPECT_EQ(openmpt_module_get_num_channels(mod.get()), 4);
    EXPECT_TRUE(test::StartXmp(bytes));
}

// Channel maps, with a note only on the last used channel: both players must count the
// channels and play that one.
struct MapCase {
    // Becomes part of the test name, so it must be unique and use letters, digits or underscores.
    const char* name;
    std::vector<uint8_t> pans;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of raw bytes.
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

class GdmChannelMap : public testing::TestWithParam<MapCase> {};

TEST_P(GdmChannelMap, BothPlayersLoadAndPlayTheLastChannel) {
    const auto& pans = GetParam().pans;
    GdmModule m = SineModule();
    m.header.channel_map = GdmHeader::ChannelMap(pans);
    // A player that counted too few channels would miss this note and fail the loudness check. For
    // all32 it sits on channel 31, counted from 0.
    const int last = static_cast<int>(pans.size()) - 1;
    m.patterns[0].At(0, last).note = gdm::NoteByte(4, 9);
    // Sample numbers in a pattern cell start at 1, so 1 means m.samples[0].
    m.patterns[0].At(0, last).sample = 1;
    const auto bytes = WriteGdm(m);

    auto mod = test::LoadOpenmpt(bytes);
    ASSERT_TRUE(mod);
    EXPECT_EQ(openmpt_module_get_num_channels(mod.get()), static_cast<int>(pans.size()));
    EXPECT_GT(test::Rms(test::RenderOpenmpt(mod.get(), 1.0)), 500);

    auto xmp = test::StartXmp(bytes);
    ASSERT_TRUE(xmp);
    EXPECT_GT(test::Rms(test::RenderXmp(xmp.get(), 1.0)), 500);
}

INSTANTIATE_TEST_SUITE_P(Maps, GdmChannelMap,
                         testing::Values(MapCase{"one", {8}}, MapCase{"four", {3, 12, 12, 3}},
                                         MapCase{"eight", {0, 15, 4, 11, 8, 8, 2, 13}},
                                         MapCase{"all32", std::vector<uint8_t>(32, 8)},
                                         MapCase{"surround", {16, 8}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Note bytes: the players must agree on octave and semitone.
TEST(GdmWriter, NotesSoundAtTheirPitchInBothPlayers) {
    struct Case {
        int octave, semitone;
        double hz;
    };
    // Semitones count up from C: (4, 9) is A, 261.63 x 2^(9/12) = 440 Hz.
    const Case cases[] = {
        {4, 0, 261.63}, {4, 9, 440.0}, {3, 7, 196.0}, {6, 0, 1046.5}, {2, 4, 82.41}};
    for (const auto& c : cases) {
        GdmModule m = SineModule();
        m.patterns[0].At(0, 0).note = gdm::NoteByte(c.octave, c.semitone);
        m.patterns[0].At(0, 0).sample = 1;
        const auto bytes = WriteGdm(m);
        auto mod = test::LoadOpenmpt(bytes);
        ASSERT_TRUE(mod);
        const auto a = test::RenderOpenmpt(mod.get(), 0.5);
        // One semitone is about 6 percent, so a tolerance of 1 percent catches a note that is off
        // by one.
        EXPECT_NEAR(test::Pitch(a, 2000, 10000), c.hz, c.hz * 0.01)
            << "openmpt " << c.octave << ":" << c.semitone;
        auto xmp = test::StartXmp(bytes);
        ASSERT_TRUE(xmp);
        const auto b = test::RenderXmp(xmp.get(), 0.5);
        EXPECT_NEAR(test::Pitch(b, 2000, 10000), c.hz, c.hz * 0.01)
            << "libxmp " << c.octave << ":" << c.semitone;
    }
}

// Effect bytes: a set-volume 0 on row 8 silences the note; a one-shot ends, a loop sustains.
TEST(GdmWriter, EffectsAndLoopsActInBothPlayers) {
    struct Case {
        const char* name;
        bool looped;
        bool cut;
        bool sounds_late;
    };
    const Case cases[] = {{"loop", true, false, true},
                          {"loop cut", true, true, false},
                          {"one-shot", false, false, false}};
    for (const auto& c : cases) {
        GdmModule m = SineModule(c.looped);
        m.patterns[0].At(0, 0).note = gdm::NoteByte(4, 0);
        m.patterns[0].At(0, 0).sample = 1;
        if (c.cut) {
            // Row 8 starts at 0.96 s, after the early window ends at 0.24 s and before the late
            // one opens at 1.44 s.
            m.patterns[0].At(8, 0).effect = gdm::Effect::SetVolume;
            m.patterns[0].At(8, 0).param = 0;
        }
        const auto bytes = WriteGdm(m);
        const size_t early = static_cast<size_t>(2 * kRowSeconds * kRenderRate);
        const size_t late = static_cast<size_t>(12 * kRowSeconds * kRenderRate);
        auto mod = test::LoadOpenmpt(bytes);
        ASSERT_TRUE(mod);
        auto xmp = test::StartXmp(bytes);
        ASSERT_TRUE(xmp);
        const std::vector<int16_t> renders[] = {test::RenderOpenmpt(mod.get(), 2.0),
                                                test::RenderXmp(xmp.get(), 2.0)};
        for (const auto& r : renders) {
            // The one-shot fills about 0.03 s of this 0.24 s window, which pulls its average well
            // below that of the looped sample.
            EXPECT_GT(test::Rms(r, 0, early), 300) << c.name;
            if (c.sounds_late) {
                EXPECT_GT(test::Rms(r, late, late + 4000), 300) << c.name;
            } else {
                // Allows a faint residue rather than demanding exact zeros.
                EXPECT_LT(test::Rms(r, late, late + 4000), 20) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace zb::packgen
