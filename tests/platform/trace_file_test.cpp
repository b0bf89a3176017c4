// The trace file: a write or close that fails is an output failure, reported once with the
// file's name and the reason, and the next event pump stops the run with exit code 1.
#include <gtest/gtest.h>

#include <string>

#include "platform/program_exit.h"
#include "platform/trace.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"

namespace zb {
namespace {

class TraceFileTest : public test::MachineTest {};

int PumpExitCode() {
    try {
        ThrowIfInterrupted();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

TEST_F(TraceFileTest, AFailedWriteOrCloseStopsTheRunOnceNamingTheFile) {
    // Short runs fail only when the buffer is written at the close, long ones while they run.
    for (const int lines : {3, 5000}) {
        SCOPED_TRACE(lines);
        machine.output_error.clear();
        machine.output_stop_thrown = false;
        std::string error;
        ASSERT_TRUE(OpenTrace("/dev/full", error)) << error;
        for (int i = 0; i < lines; ++i) TraceEvent("mode", "0013");
        CloseTrace();
        EXPECT_EQ(machine.output_error, "cannot write /dev/full: No space left on device");
        EXPECT_EQ(machine.trace.file, nullptr);
        EXPECT_EQ(PumpExitCode(), 1);
        EXPECT_EQ(PumpExitCode(), -1) << "once only";
    }
}

TEST_F(TraceFileTest, AGoodFileHoldsEveryLineAndReportsNothing) {
    const auto path = test::TempDir("tracefile") / "t.log";
    std::string error;
    ASSERT_TRUE(OpenTrace(path.string(), error)) << error;
    TraceEvent("exit", "0");
    CloseTrace();
    EXPECT_EQ(test::ReadText(path), "0 exit 0\n");
    EXPECT_EQ(machine.output_error, "");
    EXPECT_EQ(PumpExitCode(), -1);
    EXPECT_FALSE(OpenTrace((path.parent_path() / "no" / "t.log").string(), error));
    EXPECT_EQ(error, "cannot write " + (path.parent_path() / "no" / "t.log").string() +
                         ": No such file or directory");
}

}  // namespace
}  // namespace zb
