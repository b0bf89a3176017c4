// Runs the built program (ZEMBROLA_BIN) as a child process and collects its exit code,
// standard output, standard error and trace.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace zb::test {

struct RunResult {
    int exit_code = -1;
    std::string out, err;
    std::vector<std::string> trace;  // lines of the trace file, when one was asked for
};

// The whole file ("" when it cannot be read).
std::string ReadText(const std::filesystem::path& p);

// A fresh, empty folder of this process for `tag`.
std::filesystem::path TempDir(const std::string& tag);

// Runs ZEMBROLA_BIN with `args` in `work_dir`; adds --trace when `with_trace`. `options` can
// change the child's environment (its folder is `work_dir`, its output is collected).
RunResult RunProgram(std::vector<std::string> args, const std::filesystem::path& work_dir,
                     bool with_trace = true, ChildOptions options = {});

// Retrace count of the first trace line "N <event> <arg>" with that event and argument; -1 if none.
long TraceRetrace(const RunResult& r, const std::string& event, const std::string& arg);

}  // namespace zb::test
