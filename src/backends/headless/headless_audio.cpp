// Virtual-time audio: at AdvanceTo(t) the device has rendered floor((t - t_open) x rate /
// dot clock) frames since Open, pulling from the source (silence without one), or owes them to
// the source while nothing takes the sound. With a path,
// the frames go to a 16-bit stereo PCM WAV file. The file is created with the device and its
// header is rewritten after every block of samples, so that it describes the samples on disk
// at every moment (a run that is killed still leaves a valid WAV). A write that fails is an
// output failure (program_exit.h): it is reported once and the file keeps what was written.
#include "backends/headless/headless_audio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/machine.h"
#include "platform/program_exit.h"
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

// The rate a WAV file states before the sound kit has opened the device.
constexpr int kRateBeforeOpen = 44100;

class Device final : public HeadlessAudioDevice {
  public:
    explicit Device(std::string wav_path) : wav_path_(std::move(wav_path)) {
        if (wav_path_.empty()) return;
        fd_ = ::open(wav_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            Fail(errno);
            return;
        }
        struct stat st {};
        // A pipe cannot be rewritten: its header says "size unknown", as streamed WAVs do.
        seekable_ = ::fstat(fd_, &st) == 0 && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) &&
                    ::lseek(fd_, 0, SEEK_CUR) >= 0;
        // Written now so that a file that cannot be written stops the run before the show.
        if (seekable_) WriteHeader(kRateBeforeOpen);
    }
    ~Device() override {
        Close();
        if (fd_ >= 0 && ::close(fd_) != 0) Fail(errno);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool Open(int rate) override {
        std::lock_guard lock(mutex_);
        CloseLocked();
        // A file that could not be written leaves the device unable to open (the failure
        // itself is reported when it happens).
        if (rate <= 0 || (!wav_path_.empty() && fd_ < 0)) return false;
        if (fd_ >= 0 && seekable_ && file_bytes_ > 0) {
            // A device opened again starts the file again.
            file_bytes_ = 0;
            if (::ftruncate(fd_, 0) != 0 && errno != EINVAL) Fail(errno);
        }
        data_bytes_ = 0;
        if (fd_ >= 0 && (seekable_ || file_bytes_ == 0)) WriteHeader(rate);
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
        if (source != source_) DropOwed();  // the debt goes with the source taken away
        source_ = source;
    }

    void TakeSound() override {
        std::lock_guard lock(mutex_);
        taken_ = true;
        SettleLocked();
    }

    void Settle() override {
        std::lock_guard lock(mutex_);
        SettleLocked();
    }

    uint64_t OwedFrames() const override {
        std::lock_guard lock(mutex_);
        return owed_;
    }

    void Close() override {
        std::lock_guard lock(mutex_);
        CloseLocked();
    }

    void AdvanceTo(uint64_t dots) override {
        std::lock_guard lock(mutex_);
        if (!open_ || dots <= origin_) return;
        const uint64_t target = (dots - origin_) * static_cast<uint64_t>(rate_) / kDotsPerSecond;
        if (target <= rendered_) return;
        const bool taken = Taken();
        if (taken) SettleLocked();
        while (rendered_ < target) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(target - rendered_, kChunk));
            rendered_ += n;
            if (!taken) {
                // Silence has no state to keep; a source is owed the render.
                if (source_) Owe(n);
                continue;
            }
            buffer_.assign(2 * n, 0);
            if (source_) source_->Render(buffer_.data(), n);
            if (fd_ >= 0) WriteSamples(n);
        }
    }

  private:
    static constexpr size_t kChunk = 4096;
    static constexpr uint32_t kHeaderBytes = 44;
    // WAV sizes are 32-bit: the data chunk ends before the RIFF size would overflow.
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

    void CloseLocked() {
        open_ = false;
        source_ = nullptr;
        DropOwed();
    }

    // The WAV file (while it can be written) or a consumer takes every frame.
    bool Taken() const { return taken_ || fd_ >= 0; }

    // A render call of `frames` the source is owed. A player's output depends on how its
    // renders are cut (libopenmpt's does), so the calls are kept, run-length coded, and made
    // later exactly as they would have been made.
    void Owe(size_t frames) {
        owed_ += frames;
        if (!owed_calls_.empty() && owed_calls_.back().frames == frames &&
            owed_calls_.back().count < UINT32_MAX) {
            ++owed_calls_.back().count;
        } else {
            owed_calls_.push_back({static_cast<uint32_t>(frames), 1});
        }
    }
    void DropOwed() {
        owed_ = 0;
        owed_calls_.clear();
    }

    // Makes the owed render calls into the scratch buffer and drops what they render.
    void SettleLocked() {
        if (source_) {
            for (const OwedCalls& calls : owed_calls_) {
                buffer_.assign(2 * size_t{calls.frames}, 0);
                for (uint32_t i = 0; i < calls.count; ++i) {
                    source_->Render(buffer_.data(), calls.frames);
                }
            }
        }
        DropOwed();
    }

    // The first failure is reported; the file is closed and no more is written to it.
    void Fail(int error_number) {
        OutputFailedErrno(wav_path_, error_number != 0 ? error_number : EIO);
        Abandon();
    }
    void Abandon() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Writes `n` bytes at `offset` (a pipe: at its end); 0, or the errno of the write that
    // failed. `done` counts the bytes written.
    int WriteAt(const uint8_t* p, size_t n, uint64_t offset, size_t& done) {
        done = 0;
        while (done < n) {
            const ssize_t w =
                seekable_ ? ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done))
                          : ::write(fd_, p + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : EIO;
            done += static_cast<size_t>(w);
            file_bytes_ = std::max(file_bytes_, offset + done);
        }
        return 0;
    }
    bool WriteAt(const uint8_t* p, size_t n, uint64_t offset) {
        size_t done = 0;
        if (const int e = WriteAt(p, n, offset, done); e != 0) {
            Fail(e);
            return false;
        }
        return true;
    }

    void WriteSamples(size_t frames) {
        bytes_.resize(4 * frames);
        for (size_t i = 0; i < 2 * frames; ++i) {
            Put16(&bytes_[2 * i], static_cast<uint16_t>(buffer_[i]));
        }
        if (data_bytes_ + bytes_.size() > kMaxDataBytes) {
            OutputFailed(wav_path_, "a WAV file holds at most 4 GiB of sound");
            Abandon();
            return;
        }
        size_t done = 0;
        const int e = WriteAt(bytes_.data(), bytes_.size(), kHeaderBytes + data_bytes_, done);
        // A write cut short keeps its whole sample frames: the header and the file's length
        // then still agree.
        data_bytes_ += done & ~size_t{3};
        if (e != 0 && seekable_ && (done & 3) != 0) {
            [[maybe_unused]] const int ignored =
                ::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + data_bytes_));
        }
        if (seekable_ && done > 0) PatchSizes();
        if (e != 0) Fail(e);
    }

    void PatchSizes() {
        uint8_t riff[4], data[4];
        Put32(riff, static_cast<uint32_t>(kHeaderBytes - 8 + data_bytes_));
        Put32(data, static_cast<uint32_t>(data_bytes_));
        if (WriteAt(riff, 4, 4)) WriteAt(data, 4, 40);
    }

    void WriteHeader(int rate) {
        uint8_t h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                   'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   2,   0};
        const uint32_t data_bytes = seekable_ ? static_cast<uint32_t>(data_bytes_) : 0xFFFFFFFFu;
        Put32(h + 4, seekable_ ? kHeaderBytes - 8 + data_bytes : 0xFFFFFFFFu);
        Put32(h + 24, static_cast<uint32_t>(rate));
        Put32(h + 28, static_cast<uint32_t>(rate) * 4);
        Put16(h + 32, 4);
        Put16(h + 34, 16);
        h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
        Put32(h + 40, data_bytes);
        WriteAt(h, sizeof h, 0);
    }

    mutable std::mutex mutex_;
    std::string wav_path_;
    int fd_ = -1;
    bool seekable_ = true;
    uint64_t file_bytes_ = 0;  // bytes written to the file (header included)
    AudioSource* source_ = nullptr;
    bool open_ = false;
    int rate_ = 0;
    uint64_t origin_ = 0;
    uint64_t rendered_ = 0;  // frames since Open, rendered or owed
    uint64_t owed_ = 0;      // frames the source is owed (not rendered yet)
    struct OwedCalls {
        uint32_t frames;  // frames of each call (at most kChunk)
        uint32_t count;   // calls in a row
    };
    std::vector<OwedCalls> owed_calls_;
    bool taken_ = false;  // a consumer takes the sound (TakeSound)
    uint64_t data_bytes_ = 0;
    std::vector<int16_t> buffer_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<HeadlessAudioDevice> MakeHeadlessAudioDevice(const std::string& wav_path) {
    return std::make_unique<Device>(wav_path);
}

}  // namespace zb
