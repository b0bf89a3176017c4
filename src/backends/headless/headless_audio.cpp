// Virtual-time audio: at AdvanceTo(t) the device has rendered floor((t - t_open) x rate /
// dot clock) frames since Open, pulling from the source (silence without one). With a path,
// the frames go to a 16-bit stereo PCM WAV file whose header is patched when it is closed.
#include "backends/headless/headless_audio.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/machine.h"
#include "platform/timing.h"

namespace zb {

namespace {

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

class HeadlessAudioDevice final : public AudioDevice {
  public:
    explicit HeadlessAudioDevice(std::string wav_path) : wav_path_(std::move(wav_path)) {}
    ~HeadlessAudioDevice() override { Close(); }
    HeadlessAudioDevice(const HeadlessAudioDevice&) = delete;
    HeadlessAudioDevice& operator=(const HeadlessAudioDevice&) = delete;

    bool Open(int rate) override {
        std::lock_guard lock(mutex_);
        CloseLocked();
        if (rate <= 0) return false;
        if (!wav_path_.empty()) {
            wav_ = std::fopen(wav_path_.c_str(), "wb");
            if (!wav_) return false;
            WriteHeader(0);
        }
        rate_ = rate;
        open_ = true;
        origin_ = pc().now;
        rendered_ = 0;
        return true;
    }

    bool IsOpen() const override {
        std::lock_guard lock(mutex_);
        return open_;
    }
    int Rate() const override {
        std::lock_guard lock(mutex_);
        return rate_;
    }

    void SetSource(AudioSource* source) override {
        std::lock_guard lock(mutex_);
        source_ = source;
    }

    void Close() override {
        std::lock_guard lock(mutex_);
        CloseLocked();
    }

    void AdvanceTo(uint64_t dots) override {
        std::lock_guard lock(mutex_);
        if (!open_ || dots <= origin_) return;
        const uint64_t target = (dots - origin_) * static_cast<uint64_t>(rate_) / kDotsPerSecond;
        while (rendered_ < target) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(target - rendered_, kChunk));
            buffer_.assign(2 * n, 0);
            if (source_) source_->Render(buffer_.data(), n);
            if (wav_) WriteSamples(n);
            rendered_ += n;
        }
    }

  private:
    static constexpr size_t kChunk = 4096;
    static constexpr uint32_t kHeaderBytes = 44;

    void CloseLocked() {
        if (wav_) {
            WriteHeader(static_cast<uint32_t>(data_bytes_));
            std::fclose(wav_);
            wav_ = nullptr;
        }
        open_ = false;
        source_ = nullptr;
        data_bytes_ = 0;
    }

    void WriteSamples(size_t frames) {
        bytes_.resize(4 * frames);
        for (size_t i = 0; i < 2 * frames; ++i) {
            Put16(&bytes_[2 * i], static_cast<uint16_t>(buffer_[i]));
        }
        // WAV sizes are 32-bit: stop writing before they would overflow.
        if (data_bytes_ + bytes_.size() > 0xFFFFFFFFull - kHeaderBytes) return;
        data_bytes_ += std::fwrite(bytes_.data(), 1, bytes_.size(), wav_);
    }

    void WriteHeader(uint32_t data_bytes) {
        uint8_t h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                   'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   2,   0};
        Put32(h + 4, kHeaderBytes - 8 + data_bytes);
        Put32(h + 24, static_cast<uint32_t>(rate_));
        Put32(h + 28, static_cast<uint32_t>(rate_) * 4);
        Put16(h + 32, 4);
        Put16(h + 34, 16);
        h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
        Put32(h + 40, data_bytes);
        std::fseek(wav_, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, wav_);
        std::fseek(wav_, 0, SEEK_END);
    }

    mutable std::mutex mutex_;
    std::string wav_path_;
    std::FILE* wav_ = nullptr;
    AudioSource* source_ = nullptr;
    bool open_ = false;
    int rate_ = 0;
    uint64_t origin_ = 0;
    uint64_t rendered_ = 0;
    uint64_t data_bytes_ = 0;
    std::vector<int16_t> buffer_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<AudioDevice> MakeHeadlessAudioDevice(const std::string& wav_path) {
    return std::make_unique<HeadlessAudioDevice>(wav_path);
}

}  // namespace zb
