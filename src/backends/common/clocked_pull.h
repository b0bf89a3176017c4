// What the sound outputs of the window and the page share: pulling the source in step with the
// machine's clock where nothing else pulls it (no host output, or the way to a start point),
// exactly the sample frames the machine time since the origin holds; and the loudness of what is
// heard, as a whole-number gain so that two runs give the same samples.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/timing.h"

namespace zb {

class ClockedPull {
  public:
    // Counting starts again at machine time `dots`: everything before it was pulled elsewhere.
    void Restart(uint64_t dots) {
        origin_ = dots;
        pulled_ = 0;
    }
    // Renders `source` (nullptr: silence) up to machine time `dots` at `rate` Hz, in chunks, and
    // hands each chunk to `each(const int16_t* stereo, size_t frames)`.
    template <typename Each>
    void AdvanceTo(uint64_t dots, int rate, AudioSource* source, Each&& each) {
        if (rate <= 0 || dots <= origin_) return;
        const uint64_t target = (dots - origin_) * static_cast<uint64_t>(rate) / kDotsPerSecond;
        while (pulled_ < target) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(target - pulled_, kChunk));
            buffer_.assign(2 * n, 0);
            if (source) source->Render(buffer_.data(), n);
            each(static_cast<const int16_t*>(buffer_.data()), n);
            pulled_ += n;
        }
    }

  private:
    static constexpr size_t kChunk = 4096;  // frames rendered at once
    uint64_t origin_ = 0;
    uint64_t pulled_ = 0;
    std::vector<int16_t> buffer_;
};

// The loudness of what is heard, as a gain of kFullGain (the mix as it is) down to 0.
constexpr int kFullGain = 256;
inline int GainOf(double volume) {
    return static_cast<int>(std::clamp(volume, 0.0, 1.0) * kFullGain + 0.5);
}
inline void ApplyGain(int16_t* samples, size_t count, int gain) {
    if (gain >= kFullGain) return;
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(samples[i] * gain / kFullGain);
    }
}

}  // namespace zb
