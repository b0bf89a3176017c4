// Fuzzes the module path of the sound kit: the input's first byte picks the card (its driver
// from the pack), the rest is kvor.GDM, loaded through DOS with LoadMusicModule, handed to
// libopenmpt through the bridge, started and rendered for a moment. Checks: no access outside
// the buffers (sanitizers), a status of the module table, a player exactly when the status is
// 0, the card's format in what is rendered (8-bit cards keep only the high byte, mono cards
// the same sample on both sides), no file left open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bridge/openmpt_bridge.h"
#include "fuzz_sound.h"
#include "platform/dos.h"
#include "sound/soundkit.h"
#include "sound/soundsetup.h"

using namespace zb;

namespace {
constexpr const char* kDrivers[] = {"GUS.MSE", "SB1X.MSE", "SB2X.MSE", "SBPRO.MSE", "SB16.MSE"};
constexpr size_t kRenderFrames = 2048;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Machine& m = fuzz::FuzzMachine();
    fuzz::SoundHost& host = fuzz::FuzzSoundHost();
    static const bool init = [] {
        InstallOpenMptBridge();
        return true;
    }();
    (void)init;
    const std::string driver = kDrivers[data[0] % std::size(kDrivers)];
    m.dos.source = MakeMemorySource({{"stuff/" + driver, fuzz::PackBytes("stuff/" + driver)},
                                     {"kvor.GDM", std::vector<uint8_t>(data + 1, data + size)}});
    uint16_t port = 0xFFFF;
    uint8_t irq = 0xFF, dma = 0xFF;
    fuzz::Check(LoadSoundDriver("STUFF\\" + driver, 0, 22, 16000, port, irq, dma) == 0);

    uint16_t err = kDosOk, use_ems = 0;
    const uint16_t handle = DosOpen("kvor.GDM", err);
    fuzz::Check(handle != 0);
    GdmHeader header;
    const uint16_t status = LoadMusicModule(handle, 0, use_ems, header);
    DosClose(handle);
    fuzz::Check(m.dos.open_files.empty());
    fuzz::Check(status <= 6);
    fuzz::Check((status == 0) == (gSoundKit.module != nullptr));
    if (status == 0) {
        StartSoundOutput(static_cast<uint8_t>(data[0] >> 3), 0);
        StartMusicPlayback();
        fuzz::Check(host.device.Source() == gSoundKit.module.get());
        const MixFormat& f = gSoundKit.card.format;
        const std::vector<int16_t>& out = host.device.Pull(kRenderFrames);
        for (size_t i = 0; i < out.size(); i += 2) {
            if (f.bits == 8) fuzz::Check((out[i] & 0xFF) == 0 && (out[i + 1] & 0xFF) == 0);
            if (f.channels == 1) fuzz::Check(out[i] == out[i + 1]);
        }
    }
    SoundShutDown();
    fuzz::Check(!gSoundKit.module && !gSoundKit.driver_loaded && !host.device.IsOpen());
    return 0;
}
