// A fresh machine with a headless host and its audio device, the kit's driver files in the
// data directory, and the libopenmpt player installed.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/common/headless_audio.h"
#include "backends/headless/headless_host.h"
#include "bridge/openmpt_bridge.h"
#include "mse.h"
#include "platform/program_exit.h"
#include "sound/soundkit.h"
#include "sound/soundsetup.h"
#include "support/machine_fixture.h"
#include "support/text_screen.h"

namespace zb::test {

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline Files DriverFiles() {
    Files files;
    for (auto& [name, bytes] : packgen::MakeDriverFiles())
        files.emplace_back("stuff/" + name, bytes);
    return files;
}

inline std::vector<uint8_t> DriverFile(const std::string& name) {
    for (auto& [n, bytes] : packgen::MakeDriverFiles()) {
        if (n == name) return bytes;
    }
    return {};
}

class SoundTest : public MachineTest {
  protected:
    SoundTest() {
        InstallOpenMptBridge();
        UseHost("");
        SetFiles(DriverFiles());
    }
    ~SoundTest() override {
        SoundShutDown();
        machine.host = nullptr;
    }
    // A headless host whose audio device writes `wav_path` (empty: discards).
    void UseHost(const std::string& wav_path) {
        SoundShutDown();
        HeadlessOptions options;
        options.audio = MakeHeadlessAudioDevice(wav_path);
        host_ = MakeHeadlessHost(std::move(options));
        machine.host = host_.get();
    }
    void UseNoHost() {
        SoundShutDown();
        machine.host = nullptr;
        host_.reset();
    }
    void UseHostWithoutAudio() {
        SoundShutDown();
        host_ = MakeHeadlessHost(HeadlessOptions{});
        machine.host = host_.get();
    }
    AudioDevice* Device() { return host_ ? host_->Audio() : nullptr; }

    // Runs `f`, which must end the program; returns the exit code.
    template <typename F>
    int ExitCodeOf(F f) {
        try {
            f();
        } catch (const ProgramExit& e) {
            return e.code;
        }
        ADD_FAILURE() << "the program did not end";
        return -1;
    }

    // Text row `row` (0-based) of the screen, trailing blanks removed.
    std::string Row(int row) const { return TextScreenReader(machine).Row(row); }

  private:
    std::unique_ptr<Host> host_;
};

}  // namespace zb::test
