// The set-up: the four menus, the driver and module loads and the start of sound output; the
// failure exit with its messages; the kit's part of the shutdown.
#include "sound/soundsetup.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/terminal.h"
#include "runtime/state_reset.h"
#include "sound/menus.h"
#include "sound/soundkit.h"

namespace zb {

SoundSetupState gSound;

namespace {
const StateReset kReset(ResetSoundState);

constexpr uint8_t kRateSetting = 22;
constexpr uint16_t kBufferBytes = 16000;
}  // namespace

const char* DriverStatusMessage(uint16_t status) {
    switch (status) {
        case 1:
            return "Base I/O address autodetection failure";
        case 2:
            return "IRQ level autodetection failure";
        case 3:
            return "DMA channel autodetection failure";
        case 4:
            return "DMA channel not supported";
        case 6:
            return "Sound device does not respond";
        case 7:
            return "Memory control blocks destroyed";
        case 8:
            return "Insufficient memory for mixing buffers";
        case 9:
            return "Insufficient memory for MSE file";
        case 10:
            return "MSE has invalid identification string";
        case 11:
            return "MSE disk read failure";
        case 12:
            return "MVSOUND.SYS not loaded";
        default:
            return nullptr;
    }
}

const char* ModuleStatusMessage(uint16_t status) {
    switch (status) {
        case 1:
            return "Module is corrupt";
        case 2:
            return "Could not autodetect module type (N/A)";
        case 3:
            return "Bad file format ID string";
        case 4:
            return "Insufficient memory to load module";
        case 5:
            return "Can not unpack samples";
        case 6:
            return "AdLib instruments not supported";
        default:
            return nullptr;
    }
}

void SoundSetup() {
    SoundSetupState& s = gSound;
    s.DriverFile = SelectSoundCard();
    s.SoundPort = SelectBaseIO();
    s.SoundIrq = SelectIRQ();
    s.SoundDma = SelectDMA();
    // An extended key in the last menu leaves its scan code with the console: no menu follows
    // to take it, and no later scene may see it.
    ConDiscardPendingKey();
    const uint16_t driver_status = LoadSoundDriver(s.DriverFile, 0, kRateSetting, kBufferBytes,
                                                   s.SoundPort, s.SoundIrq, s.SoundDma);
    if (const char* message = DriverStatusMessage(driver_status)) SoundFailure(message);

    s.UseEms = DetectEms() ? 1 : 0;
    uint16_t err = kDosOk;
    const uint16_t module_file = DosOpen(kModuleFileName, err);
    if (module_file == 0) SoundFailure("Cannot open " + std::string(kModuleFileName));
    const uint16_t module_status = LoadMusicModule(module_file, 0, s.UseEms, s.ModuleHeader);
    DosClose(module_file);
    if (const char* message = ModuleStatusMessage(module_status)) SoundFailure(message);

    s.ChannelCount = static_cast<uint8_t>(
        std::count_if(s.ModuleHeader.PanMap.begin(), s.ModuleHeader.PanMap.end(),
                      [](uint8_t pan) { return pan != gdm::kChannelUnused; }));
    StartSoundOutput(s.ChannelCount, 0);
}

void SoundFailure(std::string_view message) {
    ConWriteLn();
    ConWriteLn(message);
    UserMessage(message);
    throw SoundFailureExit{};
}

void SoundShutDown() {
    const SoundKitState& kit = gSoundKit;
    if (kit.output_running) StopSoundOutput();
    if (kit.module) ReleaseMusicModule();
    if (kit.driver_loaded) UnloadSoundDriver();
}

void ResetSoundState() {
    SoundShutDown();
    gSoundKit = SoundKitState{};
    gSound = SoundSetupState{};
}

}  // namespace zb
