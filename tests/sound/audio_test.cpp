// Sound output: the headless device renders in step with virtual time and writes a WAV file;
// each card choice gives its own sound; the music starts only with StartMusicPlayback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "module_fixture.h"
#include "platform/machine.h"
#include "platform/module_player.h"
#include "platform/timing.h"
#include "sound_fixture.h"
#include "tune.h"

namespace zb::test {
namespace {

struct Wav {
    bool ok = false;
    uint32_t rate = 0;
    std::vector<int16_t> samples;  // interleaved stereo
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

Wav ReadWav(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), {}};
    Wav w;
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " ||
        std::string(b.begin() + 36, b.begin() + 40) != "data") {
        return w;
    }
    const uint32_t data = Le32(b, 40);
    w.ok = Le16(b, 20) == 1 && Le16(b, 22) == 2 && Le16(b, 34) == 16 && Le16(b, 32) == 4 &&
           Le32(b, 4) == 36 + data && b.size() == 44 + data;
    w.rate = Le32(b, 24);
    w.ok = w.ok && Le32(b, 28) == w.rate * 4;
    for (size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(int16_t(Le16(b, i)));
    return w;
}

class TempDir {
  public:
    TempDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("zb-sound-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Counts the frames it renders and writes a running counter into them.
class CounterSource : public AudioSource {
  public:
    void Render(int16_t* out, size_t frames) override {
        for (size_t i = 0; i < frames; ++i) {
            out[2 * i] = static_cast<int16_t>(next_);
            out[2 * i + 1] = static_cast<int16_t>(-next_);
            ++next_;
        }
    }
    int64_t next_ = 0;
};

class AudioTest : public SoundTest {};

// In step, and on the device's worker (where Settle waits for the calls made so far).
TEST_F(AudioTest, HeadlessDeviceRendersExactlyTheFramesTimeHolds) {
    for (const HeadlessRender where : {HeadlessRender::InStep, HeadlessRender::OnWorker}) {
        SCOPED_TRACE(where == HeadlessRender::InStep ? "in step" : "on the worker");
        TempDir dir;
        const std::string path = dir.File("out.wav");
        WavSink::Options options;
        options.wait_for_room = true;
        auto wav = WavSink::Create(path, std::move(options));
        ASSERT_TRUE(wav);
        auto device = MakeHeadlessAudioDevice(where);
        device->SetTap(wav.get());
        CounterSource source;
        machine.now = 0;
        device->AdvanceTo(5'000'000);  // not open: nothing
        machine.now = 1'234'567;
        ASSERT_TRUE(device->Open(22050));
        EXPECT_EQ(device->Rate(), 22050);
        device->SetSource(&source);
        const uint64_t t0 = machine.now;
        for (uint64_t t : {t0, t0 + 1, t0 + 1141, t0 + 1142, t0 + 359'200, t0 + 25'175'000,
                           t0 + 25'175'000 * 3 + 17}) {
            device->AdvanceTo(t);
            if (where == HeadlessRender::OnWorker) device->Settle();
            EXPECT_EQ(source.next_, static_cast<int64_t>((t - t0) * 22050 / kDotsPerSecond)) << t;
        }
        device->AdvanceTo(t0 + 10);  // time never runs back
        device->Settle();
        const int64_t frames = source.next_;
        device->Close();
        device->AdvanceTo(t0 + 25'175'000 * 5);
        device->Settle();
        EXPECT_EQ(source.next_, frames) << "closed: nothing more";
        wav->Finish();

        const Wav w = ReadWav(path);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.rate, 22050u);
        ASSERT_EQ(w.samples.size(), static_cast<size_t>(2 * frames));
        for (int64_t i = 0; i < frames; ++i) {
            ASSERT_EQ(w.samples[2 * i], static_cast<int16_t>(i));
            ASSERT_EQ(w.samples[2 * i + 1], static_cast<int16_t>(-i));
        }
    }
}

// A source that takes its time over each render, and counts the calls.
class SlowSource : public AudioSource {
  public:
    void Render(int16_t* out, size_t frames) override {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::fill(out, out + 2 * frames, int16_t{1});
        frames_ += frames;
    }
    std::atomic<uint64_t> frames_{0};
};

// On the worker: once SetSource, SetTap or Close returns, every render queued before it has
// been made and the device no longer touches the source or the tap, which the caller may free.
TEST_F(AudioTest, HeadlessWorkerIsDoneWithTheSourceWhenItIsTakenAway) {
    struct CountingTap : AudioTap {
        void Take(const int16_t*, size_t frames, int) override { taken_ += frames; }
        std::atomic<uint64_t> taken_{0};
    };
    const auto seconds = [](uint64_t s) { return s * kDotsPerSecond; };
    for (int ending = 0; ending < 3; ++ending) {
        SCOPED_TRACE(ending);
        CountingTap tap;
        auto device = MakeHeadlessAudioDevice(HeadlessRender::OnWorker);
        device->SetTap(&tap);
        machine.now = 0;
        ASSERT_TRUE(device->Open(44100));
        auto source = std::make_unique<SlowSource>();
        device->SetSource(source.get());
        device->AdvanceTo(seconds(3));  // 33 calls of 4,096 frames or fewer, queued
        if (ending == 0) device->SetSource(nullptr);
        if (ending == 1) device->SetTap(nullptr);
        if (ending == 2) device->Close();
        EXPECT_EQ(source->frames_.load(), 3u * 44100) << "returned before the queued renders";
        EXPECT_EQ(tap.taken_.load(), 3u * 44100);
        // Freed where the device has given it back: a render still to come would touch freed
        // memory (ASan). Without a source the tap hears silence; taken away or closed, nothing.
        if (ending != 1) source.reset();
        device->AdvanceTo(seconds(4));
        device->Settle();
        EXPECT_EQ(tap.taken_.load(), (ending == 0 ? 4u : 3u) * 44100);
        if (ending == 1) {
            EXPECT_EQ(source->frames_.load(), 4u * 44100);
        }
    }
}

TEST_F(AudioTest, HeadlessDeviceWithoutSourceIsSilentAndWithoutPathDiscards) {
    TempDir dir;
    const std::string path = dir.File("silent.wav");
    {
        auto wav = WavSink::Create(path);
        ASSERT_TRUE(wav);
        auto device = MakeHeadlessAudioDevice();
        device->SetTap(wav.get());
        ASSERT_TRUE(device->Open(44100));
        device->AdvanceTo(machine.now + kDotsPerSecond / 10);
        device.reset();
        wav->Finish();
    }
    const Wav w = ReadWav(path);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.samples.size(), 2u * 4410);
    for (int16_t s : w.samples) ASSERT_EQ(s, 0);
}

// Without a WAV file nothing takes the sound: the device renders nothing and owes the frames;
// a consumer that appears (TakeSound) or a Settle gets them rendered first, so the source goes
// on from exactly where it would be; a source taken away takes its debt with it.
TEST_F(AudioTest, HeadlessDeviceWithoutConsumerOwesFramesAndRendersThemWhenAsked) {
    const uint64_t t0 = machine.now;
    auto device = MakeHeadlessAudioDevice();
    CounterSource source;
    ASSERT_TRUE(device->Open(11025));
    device->SetSource(&source);
    device->AdvanceTo(t0 + kDotsPerSecond);
    EXPECT_EQ(source.next_, 0) << "nothing takes the sound: nothing rendered";
    EXPECT_EQ(device->OwedFrames(), 11025u);
    device->Settle();
    EXPECT_EQ(source.next_, 11025);
    EXPECT_EQ(device->OwedFrames(), 0u);
    device->AdvanceTo(t0 + 2 * kDotsPerSecond);
    EXPECT_EQ(source.next_, 11025) << "settled, still nothing takes the sound";
    device->TakeSound();
    EXPECT_EQ(source.next_, 2 * 11025);
    device->AdvanceTo(t0 + 3 * kDotsPerSecond + 1);
    EXPECT_EQ(source.next_, 3 * 11025) << "taken: rendered in step";
    EXPECT_EQ(device->OwedFrames(), 0u);

    // Silence owes nothing; a new source starts with no debt and the old one keeps its count.
    auto other = MakeHeadlessAudioDevice();
    ASSERT_TRUE(other->Open(11025));
    other->AdvanceTo(t0 + kDotsPerSecond);
    EXPECT_EQ(other->OwedFrames(), 0u);
    CounterSource first, second;
    other->SetSource(&first);
    other->AdvanceTo(t0 + 2 * kDotsPerSecond);
    EXPECT_EQ(other->OwedFrames(), 11025u);
    other->SetSource(&second);
    EXPECT_EQ(other->OwedFrames(), 0u);
    other->AdvanceTo(t0 + 3 * kDotsPerSecond);
    other->TakeSound();
    EXPECT_EQ(first.next_, 0);
    EXPECT_EQ(second.next_, 11025);
}

// Collects everything its player renders.
class KeepingSource : public AudioSource {
  public:
    explicit KeepingSource(AudioSource& inner) : inner_(inner) {}
    void Render(int16_t* out, size_t frames) override {
        inner_.Render(out, frames);
        kept_.insert(kept_.end(), out, out + 2 * frames);
    }
    std::vector<int16_t> kept_;

  private:
    AudioSource& inner_;
};

// The show's own module through libopenmpt, whose output depends on how its renders are cut:
// owing the renders while nothing takes the sound, then making them when a consumer appears
// (or at a Settle), gives exactly the samples of rendering all along in the same steps of time,
// in step or on the device's worker.
TEST_F(AudioTest, OwedRendersLeaveTheMusicExactlyWhereRenderingAllAlongWould) {
    const std::vector<uint8_t> gdm = packgen::MakeKvorGdm();
    const MixFormat formats[] = {{22050, 2, 16, 2}, {22050, 1, 8, 1}, {44100, 2, 16, 2}};
    // Steps of virtual time as the show takes them: frames, scan lines, polls.
    const std::vector<uint64_t> steps = {359'200, 800, 800, 800, 25'175, 1'000'003, 359'200};
    for (const MixFormat& format : formats) {
        SCOPED_TRACE(format.rate);
        SCOPED_TRACE(format.channels);
        const uint64_t t0 = machine.now;
        const uint64_t end = t0 + 7 * kDotsPerSecond + 12'345;
        auto render = [&](uint64_t take_at, HeadlessRender where = HeadlessRender::InStep) {
            auto player = ModulePlayerFactorySlot()(gdm.data(), gdm.size());
            EXPECT_TRUE(player);
            if (!player) return std::vector<int16_t>{};
            player->Configure(format);
            player->MixChannels(8);
            KeepingSource keep(*player);
            auto device = MakeHeadlessAudioDevice(where);
            EXPECT_TRUE(device->Open(format.rate));
            device->SetSource(&keep);
            bool taken = false;
            for (uint64_t t = t0, i = 0; t < end;
                 t = std::min(end, t + steps[i++ % steps.size()])) {
                if (!taken && t >= take_at) {
                    taken = true;
                    EXPECT_TRUE(keep.kept_.empty()) << "rendered while nothing takes the sound";
                    device->TakeSound();
                }
                device->AdvanceTo(t);
            }
            device->AdvanceTo(end);
            if (!taken) device->Settle();
            device->Close();
            return keep.kept_;
        };
        const std::vector<int16_t> all = render(t0);
        ASSERT_EQ(all.size(), 2 * ((end - t0) * uint64_t(format.rate) / kDotsPerSecond));
        for (uint64_t take_at : {t0 + kDotsPerSecond / 3, t0 + 3 * kDotsPerSecond, end}) {
            const std::vector<int16_t> late = render(take_at);
            ASSERT_EQ(late.size(), all.size());
            const auto diff = std::mismatch(late.begin(), late.end(), all.begin());
            EXPECT_EQ(diff.first - late.begin(), late.end() - late.begin())
                << "first difference; taken at " << take_at - t0;
        }
        // The worker makes the same calls in the same order: the same samples.
        for (uint64_t take_at : {t0, t0 + 3 * kDotsPerSecond}) {
            EXPECT_TRUE(render(take_at, HeadlessRender::OnWorker) == all)
                << "on the worker, taken at " << take_at - t0;
        }
    }
}

// The player tells where the music is: rows at the module's tempo (speed 6 at 125 BPM: 0.12 s a
// row), and the next order after the 64 rows of a pattern.
TEST_F(AudioTest, PlayerReportsTheOrderAndRowItPlays) {
    packgen::GdmModule module = TestModule(4);
    module.orders = {0, 0, 0};
    const std::vector<uint8_t> gdm = packgen::WriteGdm(module);
    auto player = ModulePlayerFactorySlot()(gdm.data(), gdm.size());
    ASSERT_TRUE(player);
    player->Configure({22050, 2, 16, 2});
    int order = -1, row = -1;
    ASSERT_TRUE(player->Position(order, row));
    EXPECT_EQ(order, 0);
    EXPECT_EQ(row, 0);
    std::vector<int16_t> buf(2 * 2205);
    const auto play = [&](int tenths) {
        for (int i = 0; i < tenths; ++i) player->Render(buf.data(), 2205);
        EXPECT_TRUE(player->Position(order, row));
    };
    play(10);  // 1 s: row 8 of 64
    EXPECT_EQ(order, 0);
    EXPECT_GE(row, 7);
    EXPECT_LE(row, 9);
    play(72);  // 8.2 s: past the first pattern's 7.68 s
    EXPECT_EQ(order, 1);
    EXPECT_GE(row, 3);
    EXPECT_LE(row, 5);
}

// The format's filter and channels reach the render, also when the format changes between
// renders: each (filter, channels) pair renders its own samples (a format not handed on would
// leave libopenmpt's default, the same for all), and a change after a render reaches the next.
TEST_F(AudioTest, PlayerRendersWithTheFormatItWasLastGiven) {
    const std::vector<uint8_t> gdm = packgen::WriteGdm(TestModule(4));
    const auto render = [&](const std::vector<MixFormat>& formats) {
        auto player = ModulePlayerFactorySlot()(gdm.data(), gdm.size());
        std::vector<int16_t> out;
        if (!player) return out;
        for (const MixFormat& format : formats) {
            player->Configure(format);
            std::vector<int16_t> buf(2 * 4410);
            player->Render(buf.data(), 4410);
            out.insert(out.end(), buf.begin(), buf.end());
        }
        return out;
    };
    std::vector<std::vector<int16_t>> seen;
    for (int taps : {1, 2, 4, 8}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(taps * 10 + channels);
            const std::vector<int16_t> got = render({{22050, channels, 16, taps}});
            ASSERT_EQ(got.size(), 2u * 4410);
            for (const auto& other : seen) EXPECT_NE(got, other);
            seen.push_back(got);
        }
    }
    // Nearest first, then linear: the second render is linear's, not nearest's.
    const std::vector<int16_t> changed = render({{22050, 2, 16, 1}, {22050, 2, 16, 2}});
    const std::vector<int16_t> kept = render({{22050, 2, 16, 1}, {22050, 2, 16, 1}});
    ASSERT_EQ(changed.size(), 4u * 4410);
    EXPECT_NE(std::vector<int16_t>(changed.begin() + 2 * 4410, changed.end()),
              std::vector<int16_t>(kept.begin() + 2 * 4410, kept.end()));
}

struct CardSound {
    char key;
    uint32_t rate;
    bool stereo;
    bool eight_bit;
};

TEST_F(AudioTest, EachCardHasItsOwnSoundAndMusicWaitsForPlayback) {
    const CardSound cards[] = {
        {'1', 44100, true, false},  // wave-table card
        {'2', 22050, false, true},  // Sound Blaster 1.0
        {'3', 22050, false, true},  // Sound Blaster 2.0
        {'4', 22050, true, true},   // Sound Blaster Pro
        {'5', 22050, true, false},  // Sound Blaster 16
    };
    TempDir dir;
    for (const CardSound& card : cards) {
        SCOPED_TRACE(std::string("card ") + card.key);
        const std::string path = dir.File(std::string("card") + card.key + ".wav");
        ResetSoundState();
        UseHost(path);
        Files files = DriverFiles();
        files.emplace_back("kvor.GDM", TestModuleBytes(2));
        SetFiles(std::move(files));
        for (char k : {card.key, 'x', 'x', 'x'}) PressKey(k);
        SoundSetup();
        ASSERT_TRUE(gSoundKit.output_running);

        const uint64_t start = machine.now;
        AdvanceTo(start + kDotsPerSecond / 2);  // the title: output runs, music does not
        StartMusicPlayback();
        EXPECT_TRUE(gSoundKit.music_playing);
        AdvanceTo(start + kDotsPerSecond * 3 / 2);
        SoundShutDown();
        FinishWav();

        const Wav w = ReadWav(path);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.rate, card.rate);
        const size_t frames = w.samples.size() / 2;
        ASSERT_EQ(frames, card.rate * 3 / 2);
        const size_t playback = card.rate / 2;
        bool silent_before = true, sound_after = false, differs = false, fine_step = false;
        for (size_t i = 0; i < frames; ++i) {
            const int16_t l = w.samples[2 * i], r = w.samples[2 * i + 1];
            if (i < playback) {
                silent_before = silent_before && l == 0 && r == 0;
                continue;
            }
            sound_after = sound_after || l != 0 || r != 0;
            differs = differs || l != r;
            fine_step = fine_step || (l & 0xFF) != 0 || (r & 0xFF) != 0;
        }
        EXPECT_TRUE(silent_before) << "music before StartMusicPlayback";
        EXPECT_TRUE(sound_after) << "no music after StartMusicPlayback";
        EXPECT_EQ(differs, card.stereo) << "stereo";
        EXPECT_EQ(fine_step, !card.eight_bit) << "8-bit quantisation";
    }
}

TEST_F(AudioTest, MusicLoopsAtTheEndOfTheModule) {
    // One pattern of 64 rows at speed 6, 125 BPM lasts 7.68 s; after 9 s it must still play.
    Files files = DriverFiles();
    files.emplace_back("kvor.GDM", TestModuleBytes(1));
    SetFiles(std::move(files));
    TempDir dir;
    const std::string path = dir.File("loop.wav");
    UseHost(path);
    for (char k : {'5', 'x', 'x', 'x'}) PressKey(k);
    SoundSetup();
    StartMusicPlayback();
    AdvanceTo(machine.now + kDotsPerSecond * 9);
    SoundShutDown();
    FinishWav();
    const Wav w = ReadWav(path);
    ASSERT_TRUE(w.ok);
    const size_t tail = w.samples.size() - 2 * 22050;  // the last second
    bool sound = false;
    for (size_t i = tail; i < w.samples.size(); ++i) sound = sound || w.samples[i] != 0;
    EXPECT_TRUE(sound);
}

TEST_F(AudioTest, PlaybackWithoutOutputDoesNothingAndShutDownIsRepeatable) {
    StartMusicPlayback();
    EXPECT_FALSE(gSoundKit.music_playing);
    Files files = DriverFiles();
    files.emplace_back("kvor.GDM", TestModuleBytes(4));
    SetFiles(std::move(files));
    for (char k : {'4', 'x', 'x', 'x'}) PressKey(k);
    SoundSetup();
    StartMusicPlayback();
    ASSERT_TRUE(gSoundKit.music_playing);
    SoundShutDown();
    EXPECT_FALSE(Device()->IsOpen());
    SoundShutDown();
    StartMusicPlayback();
    EXPECT_FALSE(gSoundKit.music_playing);
}

}  // namespace
}  // namespace zb::test
