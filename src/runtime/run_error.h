// The run-time library's report of a fatal condition.
#pragma once

namespace zb {

// Writes "Runtime error N at 0000:0000." to the console and the user's terminal and ends the
// program with exit code N.
[[noreturn]] void RunError(int code);

}  // namespace zb
