// Fuzzes the sound kit's driver loader with the card behind it. The first 4 input bytes are the
// settings the menus would pass (port as little-endian 16 bits, IRQ, DMA; FFFFh / FFh: detect),
// the rest is the driver file. A loaded driver starts the output (a silent stand-in for the
// module player: the module has a target of its own), plays a moment and is unloaded. Checks: no
// access outside the buffers (sanitizers), a status of the driver table, a card the loader accepted
// only with a sane format and the settings it returned, the device open exactly while the driver is
// loaded, no file left open.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_sound.h"
#include "platform/dos.h"
#include "sound/soundkit.h"
#include "sound/soundsetup.h"

using namespace zb;

namespace {
bool DriverStatus(uint16_t s) {
    return s == 0 || s == 2 || s == 4 || s == 6 || s == 8 || s == 10 || s == 11 || s == 12;
}

// The module the output mixes; it stays while drivers come and go, and records what the kit
// configured.
class SilentModule final : public ModulePlayer {
  public:
    void Configure(const MixFormat& format) override { format_ = format; }
    void MixChannels(int count) override { channels_ = count; }
    void Render(int16_t* out, size_t frames) override {
        for (size_t i = 0; i < 2 * frames; ++i) out[i] = 0;
    }
    MixFormat format_;
    int channels_ = -1;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    Machine& m = fuzz::FuzzMachine();
    fuzz::SoundHost& host = fuzz::FuzzSoundHost();
    static SilentModule* module = [] {
        auto player = std::make_unique<SilentModule>();
        SilentModule* raw = player.get();
        gSoundKit.module = std::move(player);
        return raw;
    }();
    fuzz::SetFile("stuff/f.mse", data + 4, size - 4);

    uint16_t port = static_cast<uint16_t>(data[0] | (data[1] << 8));
    uint8_t irq = data[2], dma = data[3];
    const uint16_t port_in = port;
    const uint8_t irq_in = irq, dma_in = dma;
    const uint16_t status = LoadSoundDriver("STUFF\\F.MSE", 0, 22, 16000, port, irq, dma);

    fuzz::Check(DriverStatus(status));
    fuzz::Check((status == 0) == gSoundKit.driver_loaded);
    fuzz::Check(host.device.IsOpen() == gSoundKit.driver_loaded);
    fuzz::Check(m.dos.open_files.empty());
    if (status != 0) {
        // A refused driver changes none of the settings.
        fuzz::Check(port == port_in && irq == irq_in && dma == dma_in);
        return 0;
    }
    const MixFormat& f = gSoundKit.card.format;
    fuzz::Check(f.rate >= 4000 && f.rate <= 65535 && host.device.Rate() == f.rate);
    fuzz::Check((f.bits == 8 || f.bits == 16) && (f.channels == 1 || f.channels == 2));
    fuzz::Check(irq <= 15 && dma <= 15);
    fuzz::Check(port == gSoundKit.card.port && irq == gSoundKit.card.irq &&
                dma == gSoundKit.card.dma);
    if (irq_in != 0xFF) fuzz::Check(irq == irq_in);
    if (dma_in != 0xFF) fuzz::Check(dma == dma_in);

    fuzz::Check(StartSoundOutput(8, 0) == 8);
    fuzz::Check(module->format_ == f && module->channels_ == 8);
    StartMusicPlayback();
    fuzz::Check(host.device.Source() == module);
    host.device.Pull(64);
    UnloadSoundDriver();
    fuzz::Check(!gSoundKit.driver_loaded && !gSoundKit.output_running);
    fuzz::Check(!host.device.IsOpen() && host.device.Source() == nullptr);
    return 0;
}
