// The show's module: deterministic, accepted by both open players and openmpt123, long enough
// for the show, and audible all the way through without clipping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bridge/openmpt_bridge.h"
#include "gdm_writer.h"
#include "platform/module_player.h"
#include "players.h"
#include "support/child_process.h"
#include "tune.h"
#include "tune_samples.h"

namespace zb::packgen {
namespace {

using test::kRenderRate;

const std::vector<uint8_t>& Kvor() {
    static const std::vector<uint8_t> bytes = MakeKvorGdm();
    return bytes;
}

TEST(Kvor, IsTheSameOnEveryCallAndSmall) {
    const auto again = MakeKvorGdm();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again, Kvor());
    EXPECT_LT(again.size(), 256u * 1024);
}

TEST(Kvor, OpenmptPlaysAWholePassAudiblyWithoutClipping) {
    auto mod = test::LoadOpenmpt(Kvor());
    ASSERT_TRUE(mod);
    const double duration = openmpt_module_get_duration_seconds(mod.get());
    RecordProperty("duration_seconds", std::to_string(duration));
    std::printf("kvor.GDM: %.2f s per pass, %d channels\n", duration,
                openmpt_module_get_num_channels(mod.get()));
    // One pass outlasts the whole show without keys (about 173 s from the music's start with the
    // logo's still at its longest), so the show never hears the jump back to the build-up.
    EXPECT_GE(duration, 175.0);
    EXPECT_LE(duration, 200.0);
    EXPECT_EQ(openmpt_module_get_num_channels(mod.get()), 8);

    const auto pass = test::RenderOpenmpt(mod.get(), duration + 5);
    EXPECT_NEAR(static_cast<double>(pass.size()) / kRenderRate, duration, 0.5);
    size_t clipped = 0;
    for (int16_t v : pass) clipped += (v <= -32767 || v >= 32767);
    EXPECT_EQ(clipped, 0u);
    // No silent stretch: every half second carries sound.
    for (size_t at = 0; at + kRenderRate / 2 <= pass.size(); at += kRenderRate / 2) {
        EXPECT_GT(test::Rms(pass, at, at + kRenderRate / 2), 300)
            << "at " << at / kRenderRate << " s";
    }
}

TEST(Kvor, OpenmptLoopsPastTheEndOfAPass) {
    auto mod = test::LoadOpenmpt(Kvor());
    ASSERT_TRUE(mod);
    openmpt_module_set_repeat_count(mod.get(), -1);
    const double duration = openmpt_module_get_duration_seconds(mod.get());
    openmpt_module_set_position_seconds(mod.get(), duration - 2);
    const auto tail = test::RenderOpenmpt(mod.get(), 12);
    ASSERT_EQ(tail.size(), static_cast<size_t>(12 * kRenderRate));
    for (size_t at = 0; at + kRenderRate <= tail.size(); at += kRenderRate) {
        EXPECT_GT(test::Rms(tail, at, at + kRenderRate), 300) << "at " << at / kRenderRate << " s";
    }
}

// The show's player (the libopenmpt bridge) adds no dither noise: two players of the module
// render the same samples, so two runs of the show write the same sound.
TEST(Kvor, TheShowsPlayerRendersItTheSameEveryTime) {
    InstallOpenMptBridge();
    std::vector<int16_t> out[2];
    for (auto& samples : out) {
        auto player = ModulePlayerFactorySlot()(Kvor().data(), Kvor().size());
        ASSERT_NE(player, nullptr);
        player->Configure(MixFormat{44100, 2, 16, 4});
        samples.resize(2 * 44100 * 3);  // three seconds
        player->Render(samples.data(), samples.size() / 2);
    }
    EXPECT_TRUE(std::any_of(out[0].begin(), out[0].end(), [](int16_t s) { return s != 0; }));
    EXPECT_TRUE(out[0] == out[1]) << "the two renders differ";
}

TEST(Kvor, LibxmpLoadsAndPlays) {
    auto xmp = test::StartXmp(Kvor());
    ASSERT_TRUE(xmp);
    xmp_module_info info{};
    xmp_get_module_info(xmp.get(), &info);
    EXPECT_EQ(info.mod->chn, 8);
    EXPECT_EQ(info.mod->len, 25);
    const auto s = test::RenderXmp(xmp.get(), 30);
    for (size_t at = 0; at + kRenderRate <= s.size(); at += kRenderRate) {
        EXPECT_GT(test::Rms(s, at, at + kRenderRate), 300) << "at " << at / kRenderRate << " s";
    }
}

// Each pitched instrument sounds at the note the score asks for (A in a register it plays).
TEST(Kvor, VoicesSoundAtTheirWrittenPitch) {
    const auto voices = tune::MakeVoices();
    struct Case {
        tune::Instrument inst;
        int midi;
    };
    const Case cases[] = {{tune::kBass, 45},
                          {tune::kLead, 81},
                          {tune::kPad, 69},
                          {tune::kArp, 81},
                          {tune::kBell, 81}};
    for (const auto& c : cases) {
        GdmModule m;
        for (const auto& v : voices) m.samples.push_back(v.sample);
        m.patterns.resize(1);
        m.orders = {0};
        const int n = c.midi + 60 - voices[c.inst - 1].base_note;
        m.patterns[0].At(0, 0).note = gdm::NoteByte(n / 12 - 1, n % 12);
        m.patterns[0].At(0, 0).sample = c.inst;
        auto mod = test::LoadOpenmpt(WriteGdm(m));
        ASSERT_TRUE(mod);
        const auto s = test::RenderOpenmpt(mod.get(), 0.6);
        EXPECT_NEAR(test::Pitch(s, 2000, 9000), test::MidiHz(c.midi), test::MidiHz(c.midi) * 0.02)
            << voices[c.inst - 1].sample.name;
    }
}

// The 16-bit samples of a PCM WAV file's data chunk.
std::vector<int16_t> ReadWavData(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint32_t len =
            b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | uint32_t{b[at + 7]} << 24;
        if (std::string(b.begin() + at, b.begin() + at + 4) == "data") {
            std::vector<int16_t> s;
            for (size_t i = at + 8; i + 1 < b.size() && i + 1 < at + 8 + len; i += 2) {
                s.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
            }
            return s;
        }
        at += 8 + len + (len & 1);
    }
    return {};
}

TEST(Kvor, Openmpt123RendersIt) {
#ifndef ZB_OPENMPT123
    GTEST_SKIP() << "openmpt123 not installed";
#else
    const auto dir =
        std::filesystem::temp_directory_path() / ("zb_music_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto module = dir / "kvor.GDM";
    {
        std::ofstream out(module, std::ios::binary);
        out.write(reinterpret_cast<const char*>(Kvor().data()),
                  static_cast<std::streamsize>(Kvor().size()));
    }
    const test::ChildResult r =
        test::RunChild({ZB_OPENMPT123, "--render", "--quiet", "--end-time", "20", "--samplerate",
                        "22050", "--channels", "1", "--no-float", "--output-type", "wav", "--force",
                        "--", module.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto s = ReadWavData(dir.string() + "/kvor.GDM.wav");
    std::filesystem::remove_all(dir);
    ASSERT_GE(s.size(), static_cast<size_t>(19 * kRenderRate));
    EXPECT_GT(test::Rms(s), 500);
#endif
}

}  // namespace
}  // namespace zb::packgen
