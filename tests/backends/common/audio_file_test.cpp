// The headless device's WAV file: valid at every moment of a run, and a file that cannot be
// written is an output failure that stops the run at the next event pump.
#include <gtest/gtest.h>

#include <filesystem>

#include "backends/common/headless_audio.h"
#include "platform/program_exit.h"
#include "platform/timing.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/wav_check.h"

namespace zb {
namespace {

class WavFileTest : public test::MachineTest {};

TEST_F(WavFileTest, HeaderMatchesTheSamplesOnDiskAfterEveryBlock) {
    const auto dir = test::TempDir("wavfile");
    const auto path = dir / "out.wav";
    auto device = MakeHeadlessAudioDevice(path.string());
    EXPECT_EQ(test::WavFault(path), "") << "valid before the device opens";
    ASSERT_TRUE(device->Open(22050));
    for (int step = 1; step <= 5; ++step) {
        device->AdvanceTo(static_cast<uint64_t>(step) * kDotsPerSecond / 3);
        ASSERT_EQ(test::WavFault(path), "") << "after step " << step;
    }
    EXPECT_GT(std::filesystem::file_size(path), 44u + 4u * 22050);
    EXPECT_EQ(machine.output_error, "");
}

TEST_F(WavFileTest, AnUnwritableFileIsReportedOnceAndStopsTheRunWithExitCode1) {
    struct Case {
        std::string path;
        const char* message;
    };
    const auto dir = test::TempDir("wavfail");
    std::filesystem::create_directories(dir / "folder.wav");
    for (const Case& c :
         {Case{"/dev/full", "cannot write /dev/full: No space left on device"},
          Case{(dir / "folder.wav").string(), "Is a directory"},
          Case{(dir / "missing" / "x.wav").string(), "No such file or directory"}}) {
        SCOPED_TRACE(c.path);
        machine.output_error.clear();
        machine.output_stop_thrown = false;
        auto device = MakeHeadlessAudioDevice(c.path);
        EXPECT_NE(machine.output_error.find(c.message), std::string::npos) << machine.output_error;
        EXPECT_EQ(machine.output_error.rfind("cannot write " + c.path + ": ", 0), 0u);
        EXPECT_FALSE(device->Open(44100)) << "no file, no sound output";
        try {
            ThrowIfInterrupted();
            ADD_FAILURE() << "the pump did not stop the run";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.code, 1);
        }
        EXPECT_NO_THROW(ThrowIfInterrupted()) << "once only: the clean stop pumps events too";
    }
}

}  // namespace
}  // namespace zb
