// Values of the command line that both programs (the native one and the page's) read the same
// way: the start clock and the dot-cloud seed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

// HH:MM:SS or HH:MM:SS.mmm, exactly two digits each (three for the milliseconds), 00:00:00 to
// 23:59:59.999; no signs, spaces or other forms. Sets `ms` (since midnight) when it parses.
bool ParseClock(std::string_view text, uint32_t& ms);
// HH:MM:SS.mmm of a time of day in ms (taken modulo one day).
std::string FormatClock(uint32_t ms);

// A decimal number 0..4294967295, digits only.
bool ParseSeed(std::string_view text, uint32_t& seed);

// The local time of day to the millisecond, so that the DOS clock's hundredths (which seed the
// dot cloud when no seed is given) differ between two runs started within one second.
uint32_t LocalTimeOfDayMs();

// The first lines of every trace, what a run starts from: "0 clock HH:MM:SS.mmm" and
// "0 seed N" ("0 seed clock" when the seed comes from the time of day).
void TraceRunStart(uint32_t clock_ms, std::optional<uint32_t> seed);

}  // namespace zb
