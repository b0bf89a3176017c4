// A host for the sound-kit fuzz targets: no picture, no keys, and an audio device that opens at
// any rate and renders only when the harness pulls from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_machine.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/pack.h"

namespace zb::fuzz {

class PullDevice final : public AudioDevice {
  public:
    bool Open(int rate) override {
        rate_ = rate;
        open_ = true;
        return true;
    }
    bool IsOpen() const override { return open_; }
    int Rate() const override { return rate_; }
    void SetSource(AudioSource* source) override { source_ = source; }
    void Close() override {
        open_ = false;
        source_ = nullptr;
    }
    // Renders `frames` stereo frames from the source (silence without one).
    const std::vector<int16_t>& Pull(size_t frames) {
        buffer_.assign(2 * frames, 0);
        if (source_) source_->Render(buffer_.data(), frames);
        return buffer_;
    }
    AudioSource* Source() const { return source_; }

  private:
    bool open_ = false;
    int rate_ = 0;
    AudioSource* source_ = nullptr;
    std::vector<int16_t> buffer_;
};

class SoundHost final : public Host {
  public:
    uint64_t PollTime(uint64_t now) override { return now + 1; }
    void SleepUntil(uint64_t) override {}
    Picture* PictureFor(uint64_t) override { return nullptr; }  // no frame is composed
    void FrameShown(const Picture&, uint64_t) override {}
    void PumpEvents(Machine&) override {}
    void WaitForInput(Machine&) override {}
    AudioDevice* Audio() override { return &device; }
    void UserMessage(std::string_view) override {}
    PullDevice device;
};

// The fuzzing machine with this host installed (once).
inline SoundHost& FuzzSoundHost() {
    static SoundHost host;
    FuzzMachine().host = &host;
    return host;
}

// The pack's file at `path` ("stuff/SB16.MSE"), or empty.
inline std::vector<uint8_t> PackBytes(std::string_view path) {
    for (const PackFile& f : BuiltinPack()) {
        if (f.path == path) return {f.data.begin(), f.data.end()};
    }
    return {};
}

}  // namespace zb::fuzz
