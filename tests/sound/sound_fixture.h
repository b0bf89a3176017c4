// A fresh machine with a headless session and its audio device, the kit's driver files in the
// data directory, and the libopenmpt player installed.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/common/headless_audio.h"
#include "backends/headless/headless_frontend.h"
#include "bridge/openmpt_bridge.h"
#include "mse.h"
#include "outputs/wav_sink.h"
#include "platform/program_exit.h"
#include "session/session.h"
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
    // A headless host whose audio device writes `wav_path` (empty: discards) through a WAV
    // sink; FinishWav writes the file out.
    void UseHost(const std::string& wav_path) {
        auto device = MakeHeadlessAudioDevice();
        std::unique_ptr<WavSink> wav;
        if (!wav_path.empty()) {
            WavSink::Options options;
            options.wait_for_room = true;
            wav = WavSink::Create(wav_path, std::move(options));
            EXPECT_TRUE(wav);
            if (wav) device->SetTap(wav.get());
        }
        UseHostWith(std::move(device));
        wav_ = std::move(wav);
    }
    // A headless session with `audio` as its sound output.
    void UseHostWith(std::unique_ptr<AudioDevice> audio) {
        SoundShutDown();
        machine.host = nullptr;
        session_.reset();
        front_ = std::make_unique<HeadlessFrontend>(std::move(audio));
        session_ = std::make_unique<Session>(*front_, SessionOptions{});
        session_->Attach(machine);
        wav_.reset();
    }
    // Everything the WAV sink of UseHost took is in the file, which is closed.
    void FinishWav() {
        ASSERT_TRUE(wav_);
        wav_->Finish();
    }
    void UseNoHost() {
        SoundShutDown();
        machine.host = nullptr;
        session_.reset();
        front_.reset();
    }
    void UseHostWithoutAudio() { UseHostWith(nullptr); }
    AudioDevice* Device() { return front_ && machine.host ? front_->Audio() : nullptr; }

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
    std::unique_ptr<WavSink> wav_;  // fed by front_'s device: destroyed after it
    std::unique_ptr<Frontend> front_;
    std::unique_ptr<Session> session_;
};

}  // namespace zb::test
