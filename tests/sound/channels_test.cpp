// The channel count of StartSoundOutput: the output mixes module channels 0 to count - 1 and
// nothing of the channels from the count on. Each channel of the test module sounds alone in a
// window of its own, so the loudness of a window in the mix tells whether that channel is heard.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gdm_writer.h"
#include "sound/gdm_format.h"
#include "sound_fixture.h"

namespace zb::test {
namespace {

constexpr int kRowsPerWindow = 4;
constexpr int kRate = 22050;                       // the Sound Blaster 16's rate (menu key '5')
constexpr int kFramesPerRow = kRate * 120 / 1000;  // speed 6 at 125 BPM: 120 ms a row

// `map` is the module's channel map from channel 0 (the rest unused). Every one of its
// channels, those marked unused too, plays one note of an unlooped square wave (about 0.2 s)
// at the start of its own window of four rows: channel c in rows 4c to 4c + 3.
std::vector<uint8_t> WindowedModule(const std::vector<uint8_t>& map) {
    packgen::GdmModule m;
    m.header.channel_map = packgen::GdmHeader::ChannelMap(map);
    packgen::GdmSample s;
    s.name = "burst";
    for (int i = 0; i < 1600; ++i) s.data.push_back(i % 32 < 16 ? 0x30 : 0xD0);
    m.samples.push_back(s);
    packgen::GdmPattern p;
    for (int c = 0; c < static_cast<int>(map.size()); ++c) {
        p.At(kRowsPerWindow * c, c) = packgen::GdmCell{gdm::NoteByte(4, 0), 1};
    }
    m.patterns.push_back(p);
    m.orders = {0};
    return packgen::WriteGdm(m);
}

class ChannelsTest : public SoundTest {
  protected:
    // Runs the set-up on `module` as kvor.GDM with the Sound Blaster 16, then, when `count`
    // is not negative, restarts the output with that count.
    void SetUpWith(std::vector<uint8_t> module, int count) {
        ResetSoundState();
        Files files = DriverFiles();
        files.emplace_back("kvor.GDM", std::move(module));
        SetFiles(std::move(files));
        for (char k : {'5', 'x', 'x', 'x'}) PressKey(k);
        SoundSetup();
        if (count >= 0) StartSoundOutput(static_cast<uint8_t>(count), 0);
    }

    // RMS of the mix, both sides, over each channel's window of `channels`.
    std::vector<double> WindowRms(int channels) {
        std::vector<double> rms;
        if (!gSoundKit.module) return rms;
        const size_t window = static_cast<size_t>(kRowsPerWindow) * kFramesPerRow;
        std::vector<int16_t> mix(2 * window * channels);
        gSoundKit.module->Render(mix.data(), window * channels);
        for (int c = 0; c < channels; ++c) {
            double sum = 0;
            for (size_t i = 2 * window * c; i < 2 * window * (c + 1); ++i) sum += mix[i] * mix[i];
            rms.push_back(std::sqrt(sum / (2.0 * window)));
        }
        return rms;
    }
};

TEST_F(ChannelsTest, OutputMixesTheChannelsBelowTheCountAndNoOthers) {
    const std::vector<uint8_t> eight{8, 7, 10, 8, 6, 11, 3, 13};
    std::vector<uint8_t> gap_at_2 = eight;
    gap_at_2[2] = 255;
    struct Case {
        const char* what;
        std::vector<uint8_t> map;
        int count;  // -1: the set-up's own count
        int mixed;  // the count the output runs with; channels 0..mixed-1 are heard
    } cases[] = {
        {"eight channels, the set-up's count", eight, -1, 8},
        {"map byte 2 unused: the set-up counts 7", gap_at_2, -1, 7},
        {"count 5 of 8", eight, 5, 5},
        {"count 1 of 8", eight, 1, 1},
        {"count 0", eight, 0, 0},
        {"count 2 over a gap", {3, 255, 255, 12}, 2, 2},
        {"count past the module's channels", {3, 12, 12, 3}, 32, 32},
    };
    // A channel sounding alone at full volume gives 2400 to 2900 (by its pan); one that is not
    // mixed gives nothing at all.
    constexpr double kHeard = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpWith(WindowedModule(c.map), c.count);
        ASSERT_TRUE(gSoundKit.output_running);
        EXPECT_EQ(gSoundKit.mixed_channels, c.mixed);
        const int channels = static_cast<int>(c.map.size());
        const std::vector<double> rms = WindowRms(channels);
        ASSERT_EQ(rms.size(), static_cast<size_t>(channels));
        for (int ch = 0; ch < channels; ++ch) {
            if (ch < c.mixed) {
                EXPECT_GT(rms[ch], kHeard) << "channel " << ch << " is not heard";
            } else {
                EXPECT_EQ(rms[ch], 0) << "channel " << ch << " is heard";
            }
        }
    }
}

}  // namespace
}  // namespace zb::test
