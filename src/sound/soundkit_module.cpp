// The kit's module loader: the GDM is read from the open DOS file, checked against the file's
// size, and handed to the module player.
#include <vector>

#include "platform/dos.h"
#include "sound/soundkit.h"

namespace zb {

namespace {
constexpr uint16_t kCorrupt = 1;
constexpr uint16_t kNoPlayer = 2;
}  // namespace

uint16_t LoadMusicModule(uint16_t handle, uint32_t start, uint16_t& use_ems, GdmHeader& header) {
    (void)use_ems;  // samples stay in conventional memory whether or not EMS is there
    SoundKitState& kit = gSoundKit;
    ReleaseMusicModule();
    uint16_t err = kDosOk;
    const uint32_t size = DosFileSize(handle, err);
    if (err != kDosOk) return kCorrupt;
    std::vector<uint8_t> bytes(size > start ? size - start : 0);
    DosSeek(handle, start, 0, err);
    if (err != kDosOk) return kCorrupt;
    const uint32_t got = DosRead(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), err);
    if (err != kDosOk || got != bytes.size()) return kCorrupt;

    if (const uint16_t status = CheckGdm(bytes.data(), bytes.size(), header); status != 0) {
        return status;
    }
    const ModulePlayerFactory factory = ModulePlayerFactorySlot();
    if (!factory) return kNoPlayer;
    kit.module = factory(bytes.data(), bytes.size());
    return kit.module ? 0 : kCorrupt;
}

void ReleaseMusicModule() {
    SoundKitState& kit = gSoundKit;
    if (!kit.module) return;
    // The device must not pull from a player that is going away.
    if (kit.output_running) StopSoundOutput();
    kit.module.reset();
}

}  // namespace zb
