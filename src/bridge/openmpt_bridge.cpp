// The module player on libopenmpt. The module loops forever; the card's format decides the
// resampling filter, mono or stereo and whether the mix is quantised to 8 bits; the kit's
// channel count mutes the channels past it, and its pans place the channels exactly. Dither is off,
// so the same run renders the same samples. The device calls Render with its lock held and the kit
// touches the player only while it is not the device's source, so the module object is never used
// from two threads at once.
#include "bridge/openmpt_bridge.h"

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <algorithm>
#include <cstdint>

#include "platform/module_player.h"

namespace zb {

namespace {

class OpenMptPlayer final : public ModulePlayer {
  public:
    OpenMptPlayer(openmpt_module_ext* ext, const openmpt_module_ext_interface_interactive& control,
                  const openmpt_module_ext_interface_interactive2& control2)
        : ext_(ext),
          mod_(openmpt_module_ext_get_module(ext)),
          control_(control),
          control2_(control2) {
        openmpt_module_set_repeat_count(mod_, -1);
        // The default dither adds randomly seeded noise to the 16-bit renders.
        openmpt_module_ctl_set_integer(mod_, "dither", 0);
    }
    ~OpenMptPlayer() override { openmpt_module_ext_destroy(ext_); }
    OpenMptPlayer(const OpenMptPlayer&) = delete;
    OpenMptPlayer& operator=(const OpenMptPlayer&) = delete;

    // The filter is handed to libopenmpt at the first render after it: a new filter length
    // rebuilds the resampler's tables (about 2 ms), which a run that never renders (the plain
    // headless show) does not need.
    void Configure(const MixFormat& format) override {
        format_ = format;
        format_pending_ = true;
    }

    void MixChannels(int count) override {
        const int32_t channels = openmpt_module_get_num_channels(mod_);
        for (int32_t c = 0; c < channels; ++c)
            control_.set_channel_mute_status(ext_, c, c >= count);
    }

    // The channel's pan in the play state: libopenmpt puts it back only on a new start
    // position, never when the module loops, so it holds for the whole run.
    void PanChannel(int channel, double position) override {
        if (channel < 0 || channel >= openmpt_module_get_num_channels(mod_)) return;
        control2_.set_channel_panning(ext_, channel, std::clamp(position, -1.0, 1.0));
    }

    bool Position(int& order, int& row) const override {
        order = openmpt_module_get_current_order(mod_);
        row = openmpt_module_get_current_row(mod_);
        return true;
    }

    void Render(int16_t* out, size_t frames) override {
        if (format_pending_) ApplyFormat();
        size_t done = 0;
        while (done < frames) {
            const size_t chunk = std::min(frames - done, kChunkFrames);
            int16_t* dst = out + 2 * done;
            size_t got;
            if (format_.channels == 1) {
                got = openmpt_module_read_mono(mod_, format_.rate, chunk, mono_);
                // Mono reaches both device channels.
                for (size_t i = got; i-- > 0;) dst[2 * i] = dst[2 * i + 1] = mono_[i];
            } else {
                got = openmpt_module_read_interleaved_stereo(mod_, format_.rate, chunk, dst);
            }
            if (format_.bits == 8) Quantise8(dst, 2 * got);
            if (got < chunk) {
                // The module cannot go on (it loops forever otherwise): silence.
                std::fill(dst + 2 * got, out + 2 * frames, int16_t{0});
                return;
            }
            done += chunk;
        }
    }

  private:
    static constexpr size_t kChunkFrames = 1024;

    void ApplyFormat() {
        openmpt_module_set_render_param(mod_, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                        format_.interpolation);
        openmpt_module_set_render_param(mod_, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT,
                                        format_.channels == 1 ? 0 : 100);
        format_pending_ = false;
    }

    // An 8-bit DAC keeps the high byte of every sample.
    static void Quantise8(int16_t* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            samples[i] = static_cast<int16_t>(samples[i] & ~0xFF);
        }
    }

    openmpt_module_ext* ext_;
    openmpt_module* mod_;  // owned by ext_
    openmpt_module_ext_interface_interactive control_;
    openmpt_module_ext_interface_interactive2 control2_;
    MixFormat format_;
    bool format_pending_ = false;  // Configure's format not yet handed to libopenmpt
    int16_t mono_[kChunkFrames] = {};
};

void LogNothing(const char* message, void* user) {
    (void)message, (void)user;
}

std::unique_ptr<ModulePlayer> CreateOpenMptPlayer(const uint8_t* data, size_t size) {
    int error = 0;
    openmpt_module_ext* ext = openmpt_module_ext_create_from_memory(
        data, size, LogNothing, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
    if (!ext) return nullptr;
    openmpt_module_ext_interface_interactive control{};
    openmpt_module_ext_interface_interactive2 control2{};
    if (!openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &control,
                                          sizeof control) ||
        !openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE2, &control2,
                                          sizeof control2)) {
        openmpt_module_ext_destroy(ext);
        return nullptr;
    }
    return std::make_unique<OpenMptPlayer>(ext, control, control2);
}

}  // namespace

std::string OpenMptVersion() {
    const char* v = openmpt_get_string("library_version");
    std::string text = v ? v : "?";
    openmpt_free_string(v);
    return text;
}

void InstallOpenMptBridge() {
    SetModulePlayerFactory(CreateOpenMptPlayer);
}

}  // namespace zb
