// The trace file: a write or close that fails is an output failure, reported once with the
// file's name and the reason, and the next event pump stops the run with exit code 1.
#include <gtest/gtest.h>

#include <string>

#include "platform/program_exit.h"
#include "platform/trace.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"

namespace zb {
namespace {

// A failed trace is told to the machine's host; a capturing one keeps it.
class TraceFileTest : public test::MachineTest {
  protected:
    TraceFileTest() {
        machine.host = &host;
        machine.trace = &trace;
    }
    ~TraceFileTest() override {
        machine.host = nullptr;
        machine.trace = nullptr;
    }
    test::CaptureHost host;
    Trace trace;
};

TEST_F(TraceFileTest, AFailedWriteOrCloseIsReportedOnceNamingTheFile) {
    // Short runs fail only when the buffer is written at the close, long ones while they run.
    for (const int lines : {3, 5000}) {
        SCOPED_TRACE(lines);
        host.output_error.clear();
        std::string error;
        ASSERT_TRUE(OpenTrace(trace, "/dev/full", error)) << error;
        for (int i = 0; i < lines; ++i) TraceEvent("mode", "0013");
        CloseTrace(trace);
        EXPECT_EQ(host.output_error, "cannot write /dev/full: No space left on device");
        EXPECT_EQ(trace.file, nullptr);
        host.output_error.clear();
        TraceEvent("mode", "0003");
        CloseTrace(trace);
        EXPECT_EQ(host.output_error, "") << "a failed trace is reported once and ends";
    }
}

TEST_F(TraceFileTest, AGoodFileHoldsEveryLineAndReportsNothing) {
    const auto path = test::TempDir("tracefile") / "t.log";
    std::string error;
    ASSERT_TRUE(OpenTrace(trace, path.string(), error)) << error;
    TraceEvent("exit", "0");
    CloseTrace(trace);
    EXPECT_EQ(test::ReadText(path), "0 exit 0\n");
    EXPECT_EQ(host.output_error, "");
    EXPECT_FALSE(OpenTrace(trace, (path.parent_path() / "no" / "t.log").string(), error));
    EXPECT_EQ(error, "cannot write " + (path.parent_path() / "no" / "t.log").string() +
                         ": No such file or directory");
}

}  // namespace
}  // namespace zb
