// The host's sound output as the sound kit sees it: a device that pulls interleaved signed
// 16-bit stereo from a source. Real-time devices pull from their own thread; the headless
// device pulls in step with virtual time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zb {

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Fill `frames` stereo frames (2 x int16 each). Called with the device's lock held.
    virtual void Render(int16_t* out, size_t frames) = 0;
};

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    // Opens the output at `rate` Hz, silent. False when no device can be had.
    virtual bool Open(int rate) = 0;
    virtual bool IsOpen() const = 0;
    virtual int Rate() const = 0;
    // Installs the source the device pulls from (nullptr: silence). Safe against the device's
    // own pulling thread.
    virtual void SetSource(AudioSource* source) = 0;
    virtual void Close() = 0;
    // Virtual time passed to `dots` (see timing.h); the headless device renders up to there.
    virtual void AdvanceTo(uint64_t dots) { (void)dots; }
};

// The host's sound output, or nullptr when it has none.
AudioDevice* HostAudio();

}  // namespace zb
