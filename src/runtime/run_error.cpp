#include "runtime/run_error.h"

#include <string>

#include "platform/console.h"
#include "platform/program_exit.h"
#include "platform/terminal.h"

namespace zb {

void RunError(int code) {
    const std::string text = "Runtime error " + std::to_string(code) + " at 0000:0000.";
    ConWriteLn(text);
    UserMessage(text);
    throw ProgramExit{code};
}

}  // namespace zb
