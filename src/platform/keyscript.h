// The lists of the command line that drive a run: scripted key presses (--keys) and the frames
// to dump (--dump-range). In --keys, "K" is typed at start-up, "@N:K" pressed when WaitRetrace
// call N begins; K is one printable character or a key name (esc enter space tab backspace up
// down left right f1..f12).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zb {

struct KeyScript {
    std::vector<uint16_t> initial;            // BIOS key words typed at start-up
    std::multimap<uint64_t, uint16_t> timed;  // retrace number -> key word
};

// The BIOS key word of one key of the list, or nullopt for an unknown name.
std::optional<uint16_t> ParseKeyName(std::string_view name);
// Parses the whole list; on error returns nullopt and sets `error`.
std::optional<KeyScript> ParseKeyScript(std::string_view list, std::string& error);

// Parses "A-B,N,..." (decimal numbers, A <= B, no empty item) into inclusive ranges, appended
// to `out`; false on a malformed or empty list.
bool ParseFrameRanges(std::string_view list, std::vector<std::pair<uint64_t, uint64_t>>& out);

}  // namespace zb
