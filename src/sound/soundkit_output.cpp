// The kit's sound output: the mixer runs on the card's output from StartSoundOutput, silent
// until playback starts; the module player becomes the device's source then.
#include <algorithm>

#include "platform/audio.h"
#include "sound/soundkit.h"
#include "sound/soundsetup.h"

namespace zb {

SoundKitState gSoundKit;

uint16_t StartSoundOutput(uint8_t channels, uint8_t second_setting) {
    (void)second_setting;
    SoundKitState& kit = gSoundKit;
    // Output needs the card and a module to mix.
    if (!kit.driver_loaded || !kit.device || !kit.module) return 0;
    if (kit.output_running) StopSoundOutput();
    kit.module->Configure(kit.card.format);
    // The mixer's channels serve the module's channels from 0 on; those past the count are not
    // mixed.
    kit.mixed_channels = std::min<uint8_t>(channels, 32);
    kit.module->MixChannels(kit.mixed_channels);
    kit.device->SetSource(nullptr);
    kit.output_running = true;
    kit.music_playing = false;
    return kit.mixed_channels;
}

void StopSoundOutput() {
    SoundKitState& kit = gSoundKit;
    if (!kit.output_running) return;
    // After SetSource returns, the device no longer touches the player.
    if (kit.device) kit.device->SetSource(nullptr);
    kit.output_running = false;
    kit.music_playing = false;
}

void StartMusicPlayback() {
    SoundKitState& kit = gSoundKit;
    if (!kit.output_running || kit.music_playing || !kit.module || !kit.device) return;
    kit.device->SetSource(kit.module.get());
    kit.music_playing = true;
}

}  // namespace zb
