// The program's side of the sound kit: the set-up, the start of playback, the failure exit and
// the kit's part of the shutdown.
#pragma once
#include <string_view>

namespace zb {

void SoundSetup();
[[noreturn]] void SoundFailure(std::string_view message);
void StartMusicPlayback();
// StopSoundOutput, ReleaseMusicModule, UnloadSoundDriver, each only when the step it undoes
// was completed. Safe to call more than once and after an abnormal stop.
void SoundShutDown();

}  // namespace zb
