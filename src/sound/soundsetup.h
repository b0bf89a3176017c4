// The program's side of the sound kit: the set-up, the start of playback, the failure exit and
// the kit's part of the shutdown.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/program_exit.h"
#include "sound/gdm.h"

namespace zb {

// The values the set-up keeps for the kit.
struct SoundSetupState {
    std::string DriverFile;
    uint16_t SoundPort = 0xFFFF;
    uint8_t SoundIrq = 0xFF;
    uint8_t SoundDma = 0xFF;
    uint16_t UseEms = 0;
    GdmHeader ModuleHeader;
    uint8_t ChannelCount = 0;
};
extern SoundSetupState gSound;

constexpr std::string_view kModuleFileName = "kvor.GDM";

void SoundSetup();
// What SoundFailure throws: the driver catches it, shuts the show down and exits with code 1.
struct SoundFailureExit : ProgramExit {
    SoundFailureExit() : ProgramExit{1} {}
};

// Writes the message to the console and the user's terminal and ends the program through
// the driver's shutdown (throws SoundFailureExit).
[[noreturn]] void SoundFailure(std::string_view message);
void StartMusicPlayback();
// StopSoundOutput, ReleaseMusicModule, UnloadSoundDriver, each only when the step it undoes
// was completed. Safe to call more than once and after an abnormal stop.
void SoundShutDown();
// SoundShutDown, then the program-start values of the set-up and the kit (tests; the start of
// a run).
void ResetSoundState();

// The failure messages; nullptr for a status without one (the set-up then carries on).
const char* DriverStatusMessage(uint16_t status);
const char* ModuleStatusMessage(uint16_t status);

}  // namespace zb
