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

// Takes a copy of every sample frame a device pulls from its source while the sound is heard (or,
// headless, rendered for a consumer): a WAV file, for one. Called on the thread that pulls (a
// real-time device's audio thread), so it must not block on anything slow.
class AudioTap {
  public:
    virtual ~AudioTap() = default;
    // `frames` stereo frames (2 x int16 each) at `rate` Hz, in the order they are played.
    virtual void Take(const int16_t* stereo, size_t frames, int rate) = 0;
    // The device opened (again) at `rate`, on the thread that opens it: the frames from now on
    // belong to a new output (a WAV file starts again).
    virtual void Opened(int rate) { (void)rate; }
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
    // Installs the tap that gets every frame from now on (nullptr: none). Not owned.
    virtual void SetTap(AudioTap* tap) { (void)tap; }
};

// The host's sound output, or nullptr when it has none.
AudioDevice* HostAudio();

}  // namespace zb
