// The sound kit's operations as the program calls them: driver, expanded-memory test, module,
// sound output. The kit drives a virtual card described by its driver file and plays the
// module through the registered module player on the host's audio device.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/module_player.h"
#include "sound/gdm.h"
#include "sound/mse_format.h"

namespace zb {

// The card as the driver initialised it.
struct CardConfig {
    mse::Family family = mse::Family::Sb1;
    uint16_t port = 0;
    uint8_t irq = 0;
    uint8_t dma = 0;
    uint8_t high_dma = 0xFF;
    MixFormat format;
};

struct SoundKitState {
    // Driver.
    bool driver_loaded = false;
    std::vector<uint8_t> driver_image;  // the driver's memory block
    uint16_t driver_segment = 0;
    CardConfig card;
    AudioDevice* device = nullptr;  // the host's output, open while the driver is loaded
    // Module and output.
    std::unique_ptr<ModulePlayer> module;
    bool output_running = false;
    bool music_playing = false;
    uint8_t mixed_channels = 0;
    // The emulated PC carries no expanded-memory manager unless a test installs one.
    bool ems_manager_installed = false;
};
extern SoundKitState gSoundKit;

// status: 0, or a number of the driver table (file and memory failures: 11).
uint16_t LoadSoundDriver(std::string_view file_name, uint32_t start, uint8_t rate_setting,
                         uint16_t buffer_bytes, uint16_t& port, uint8_t& irq, uint8_t& dma);
bool DetectEms();
// Reads the module from the open DOS file `handle` from `start` to its end. status: 0, or a
// number of the module table.
uint16_t LoadMusicModule(uint16_t handle, uint32_t start, uint16_t& use_ems, GdmHeader& header);
uint16_t StartSoundOutput(uint8_t channels, uint8_t second_setting);
void StopSoundOutput();
void ReleaseMusicModule();
void UnloadSoundDriver();

}  // namespace zb
