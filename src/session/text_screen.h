// The text screen as lines of UTF-8: what the program leaves in the console when it ends (the
// program prints it, the page shows it).
#pragma once
#include <string>

#include "platform/machine.h"

namespace zb {

// The screen's rows, trailing blanks cut, each non-empty row with a newline after it.
std::string TextScreenLines(const Machine& m);

}  // namespace zb
