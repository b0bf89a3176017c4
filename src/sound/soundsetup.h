// The program's side of the sound kit: the set-up, the start of playback, the failure exit and
// the kit's part of the shutdown.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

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
// Writes the message (also to standard error), runs ShutDown and ends the program with exit
// code 1 (throws ProgramExit).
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
