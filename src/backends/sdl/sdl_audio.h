// SDL audio output: interleaved signed 16-bit stereo pulled by SDL's audio thread from the
// installed source, with a buffer of at most 50 ms. Without a host audio output (no driver, no
// device, a dead sound server) the device still opens and plays silently: it pulls from its
// source in step with the machine's clock, as the headless device does, so the music moves on
// exactly as it would be heard. Every frame it pulls to be heard also goes to the tap, when one
// is installed (muted frames too), on the thread that pulls it: SDL's audio thread, or the
// show's thread when playing silently.
// In virtual mode (the fast part of a run before its start point) the host output plays
// silence and pulls nothing; the device pulls in step with the machine's clock instead, as it
// does without a host output, and drops the frames (the tap gets frames when the mode ends).
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

#include "backends/common/clocked_pull.h"
#include "platform/audio.h"

namespace zb {

class SdlAudioDevice final : public AudioDevice {
  public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    bool Open(int rate) override;
    bool IsOpen() const override { return device_ != 0 || silent_; }
    int Rate() const override { return rate_; }
    void SetSource(AudioSource* source) override;
    void Close() override;
    void AdvanceTo(uint64_t dots) override;
    // The tap is told of every Open and gets every frame that is heard (see above).
    void SetTap(AudioTap* tap) override;

    // True while open without a host output (playing silently).
    bool Silent() const { return silent_; }
    // Virtual mode on or off (see above). On from before Open; off, the host output goes on
    // pulling from the frame the machine's clock has reached.
    void SetVirtual(bool on);
    // Mutes (or unmutes) the output; the source is pulled all the same.
    void SetMuted(bool muted);
    // The loudness of what is heard, 0 (silent) to 1 (the mix as it is); the source is pulled
    // and the WAV file written all the same.
    void SetVolume(double volume);
    // Pauses (or resumes) the output: while paused the source is not pulled, the host output
    // plays silence and the tap gets nothing. A device opened while paused starts paused.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Where the installed source is in its music, when it is a module player that can tell
    // (read under the device's lock); false otherwise.
    bool MusicPosition(int& order, int& row) const;

    // Frames per buffer for a rate: the largest power of two within 50 ms.
    static int BufferFrames(int rate);

  private:
    static void Callback(void* self, Uint8* stream, int len);
    bool OpenHost(int rate, std::string& why);

    AudioTap* tap_ = nullptr;  // read by the audio thread under the device lock
    SDL_AudioDeviceID device_ = 0;
    int rate_ = 0;
    bool subsystem_ = false;
    bool warned_ = false;
    bool muted_ = false;    // read by the audio thread under the device lock
    int gain_ = kFullGain;  // of kFullGain; read by the audio thread under the device lock
    bool paused_ = false;
    AudioSource* source_ = nullptr;
    // Playing silently or in virtual mode: the machine time the device opened at, and frames
    // pulled since.
    bool silent_ = false;
    bool virtual_ = false;  // read by the audio thread under the device lock
    ClockedPull pull_;
};

}  // namespace zb
