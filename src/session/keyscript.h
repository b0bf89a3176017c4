// The lists of the command line that drive a run: scripted key presses (--keys) and the frames
// to dump (--dump-range). In --keys, "K" is typed at start-up, "@N:K" pressed when WaitRetrace
// call N begins (N from 1), "@N+D:K" at the first event pump at least D dots after call N began
// (N from 0: 0 is power-on). K is one printable character, a key name (esc enter space tab
// backspace up down left right f1..f12), or "#XXXX", a BIOS key word in four hex digits (scan
// code, character), for keys that have no name (#0000: text that came without a key and that
// CP866 lacks).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keyboard.h"

namespace zb {

struct KeyScript {
    std::vector<uint16_t> initial;  // BIOS key words typed at start-up
    // Keys pressed during the run, by retrace and offset (keys at the same point in the order
    // listed). An "@N:K" key has offset 0.
    std::vector<LandedKey> timed;
    bool operator==(const KeyScript&) const = default;
};

// The BIOS key word of one key of the list, or nullopt for an unknown name.
std::optional<uint16_t> ParseKeyName(std::string_view name);
// How the list writes `word`: a printable character, a key name, or #XXXX.
std::string KeyName(uint16_t word);
// Parses the whole list; on error returns nullopt and sets `error`.
std::optional<KeyScript> ParseKeyScript(std::string_view list, std::string& error);
// The list that parses back to `script`: start-up keys first, then the timed keys, "@N:K" for
// offset 0 (N > 0), else "@N+D:K". Empty for a script without keys.
std::string FormatKeyScript(const KeyScript& script);

// Parses "A-B,N,..." (decimal numbers, A <= B, no empty item) into inclusive ranges, appended
// to `out`; false on a malformed or empty list.
bool ParseFrameRanges(std::string_view list, std::vector<std::pair<uint64_t, uint64_t>>& out);

}  // namespace zb
