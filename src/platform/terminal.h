// The user's terminal, beside the emulated screen: where the program's messages to the person
// running it go (standard error, or whatever the host uses instead).
#pragma once
#include <string_view>

namespace zb {

// One line of text (UTF-8, no line end) for the user's terminal.
void UserMessage(std::string_view line);

}  // namespace zb
