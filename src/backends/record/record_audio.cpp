#include "backends/record/record_audio.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "backends/common/headless_audio.h"
#include "backends/record/record_process.h"
#include "platform/machine.h"
#include "platform/timing.h"

namespace zb {

namespace {

class TeeSource final : public AudioSource {
  public:
    explicit TeeSource(AudioTrack& track) : track_(track) {}
    void Render(int16_t* out, size_t frames) override {
        if (inner_) {
            inner_->Render(out, frames);
        } else {
            std::memset(out, 0, frames * 2 * sizeof(int16_t));
        }
        track_.Append(out, frames);
    }
    AudioSource* inner_ = nullptr;

  private:
    AudioTrack& track_;
};

class TeeAudioDevice final : public AudioDevice {
  public:
    TeeAudioDevice(std::unique_ptr<AudioDevice> inner, AudioTrack& track)
        : inner_(std::move(inner)), tee_(track), track_(track) {
        // The track takes every frame, so a headless device must render them all.
        if (auto* headless = dynamic_cast<HeadlessAudioDevice*>(inner_.get())) {
            headless->TakeSound();
        }
    }
    ~TeeAudioDevice() override { Close(); }
    TeeAudioDevice(const TeeAudioDevice&) = delete;
    TeeAudioDevice& operator=(const TeeAudioDevice&) = delete;

    bool Open(int rate) override {
        if (!inner_->Open(rate)) return false;
        track_.Opened(rate, pc().now);
        // The tee stays installed so that silence reaches the track too.
        inner_->SetSource(&tee_);
        return true;
    }
    bool IsOpen() const override { return inner_->IsOpen(); }
    int Rate() const override { return inner_->Rate(); }
    void SetSource(AudioSource* source) override {
        // Everything runs on the show's thread; the inner device renders only in AdvanceTo.
        tee_.inner_ = source;
    }
    void Close() override {
        if (inner_->IsOpen()) track_.Closed(pc().now);
        inner_->Close();
        tee_.inner_ = nullptr;
    }
    void AdvanceTo(uint64_t dots) override { inner_->AdvanceTo(dots); }
    // The tap takes what the inner device renders: the same frames as the track.
    void SetTap(AudioTap* tap) override { inner_->SetTap(tap); }

  private:
    std::unique_ptr<AudioDevice> inner_;
    TeeSource tee_;
    AudioTrack& track_;
};

}  // namespace

uint64_t AudioTrack::FramesAt(uint64_t dots) const {
    return dots * static_cast<uint64_t>(rate_) / kDotsPerSecond;
}

uint64_t AudioTrack::FirstFrame() const {
    return waiting_ ? UINT64_MAX : FramesAt(origin_);
}

void AudioTrack::WaitForBegin() {
    waiting_ = true;
}

void AudioTrack::Begin(uint64_t dots) {
    waiting_ = false;
    origin_ = dots;
    // The samples rendered before the video's first frame are dropped.
    Emit(std::min(FirstFrame(), position_ + pending_.size() / 2));
}

void AudioTrack::Opened(int rate, uint64_t dots) {
    if (rate_ == 0) rate_ = rate;
    // Whatever a closed device left pending is past; the new one starts at `dots`.
    pending_.clear();
    Emit(FramesAt(dots));
    open_ = true;
}

void AudioTrack::Closed(uint64_t dots) {
    Emit(std::min(FramesAt(dots), position_ + pending_.size() / 2));
    pending_.clear();
    open_ = false;
}

void AudioTrack::Append(const int16_t* stereo, size_t frames) {
    if (rate_ == 0) return;
    pending_.insert(pending_.end(), stereo, stereo + 2 * frames);
    if (waiting_) {
        // The device renders up to the present, and the video begins at the start of the
        // display frame in progress: only the last few frames' samples can still be wanted.
        constexpr uint64_t kRenderChunk = 4096;
        const uint64_t keep = FramesAt(4 * kDotsPerFrame) + kRenderChunk;
        const uint64_t have = pending_.size() / 2;
        if (have > keep) Emit(position_ + have - keep);
    }
}

void AudioTrack::VideoAt(uint64_t dots) {
    if (rate_ == 0) return;  // nothing can be written before the rate is known
    const uint64_t limit = FramesAt(origin_ + dots);
    // An open device renders up to the present, so it has every sample before `limit`; a
    // closed one stays silent.
    Emit(open_ ? std::min(limit, position_ + pending_.size() / 2) : limit);
}

void AudioTrack::Emit(uint64_t limit) {
    if (limit <= position_) return;
    const size_t from_pending =
        static_cast<size_t>(std::min<uint64_t>(limit - position_, pending_.size() / 2));
    if (from_pending > 0) {
        WriteFrames(pending_.data(), from_pending);
        pending_.erase(pending_.begin(), pending_.begin() + 2 * from_pending);
    }
    static const std::vector<int16_t> kZeros(2 * 4096, 0);
    while (position_ < limit) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(limit - position_, 4096));
        WriteFrames(kZeros.data(), n);
    }
}

void AudioTrack::WriteFrames(const int16_t* stereo, size_t frames) {
    const uint64_t first = FirstFrame();
    const size_t skip =
        position_ < first ? static_cast<size_t>(std::min<uint64_t>(frames, first - position_)) : 0;
    position_ += frames;
    if (skip == frames && frames != 0) return;  // all before the track begins
    if (stereo) stereo += 2 * skip;
    frames -= skip;
    written_ += frames;
    if (!started_) {
        started_ = true;
        fd_ = start_(rate_);
        if (fd_ < 0) failed_ = true;
    }
    if (failed_) return;
    static_assert(std::endian::native == std::endian::little, "the encoder is told s16le");
    if (!WriteAll(fd_, stereo, frames * 2 * sizeof(int16_t), stop_)) failed_ = true;
}

bool AudioTrack::Finish(uint64_t dots, int default_rate) {
    if (rate_ == 0) rate_ = default_rate;
    // A video that never began has no sound either.
    const uint64_t total = waiting_ ? position_ : FramesAt(origin_ + dots);
    Emit(total);  // pads with silence past the pending samples; what lies beyond is dropped
    pending_.clear();
    if (!started_) WriteFrames(nullptr, 0);  // an empty show still gets an (empty) track
    return !failed_;
}

std::unique_ptr<AudioDevice> MakeTeeAudioDevice(std::unique_ptr<AudioDevice> inner,
                                                AudioTrack& track) {
    return std::make_unique<TeeAudioDevice>(std::move(inner), track);
}

}  // namespace zb
