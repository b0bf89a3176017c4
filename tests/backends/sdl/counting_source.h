// A sound source that counts the frames pulled from it (and fills them with a constant, so
// that silence and sound can be told apart).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio.h"

namespace zb {

class CountingSource : public AudioSource {
  public:
    std::atomic<size_t> frames{0};
    void Render(int16_t* out, size_t n) override {
        for (size_t i = 0; i < 2 * n; ++i) out[i] = 1000;
        frames += n;
    }
};

}  // namespace zb
