// Names and values from outside (file names, option values, lines of a saved run, an
// environment's words) as they may be quoted in a message on a terminal: C0 controls, DEL,
// C1 controls and bytes that are not well-formed UTF-8 become "\xNN", so that no quoted text
// can move the cursor, erase a line or print a line of its own. Well-formed UTF-8 text
// ("café", "Привет") stays as it is.
#pragma once
#include <string>
#include <string_view>

namespace zb {

std::string Printable(std::string_view text);

}  // namespace zb
