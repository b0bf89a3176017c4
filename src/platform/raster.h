// Time and the raster of the emulated PC, and the waits and polls the demo code makes on them.
#pragma once
#include <cstdint>

namespace zb {

// Scan line of the frame in progress (0 = first line after vertical sync; see timing.h).
int RasterLine(uint64_t t);
// Moves time forward to `t`, ending every display frame passed on the way.
void AdvanceTo(uint64_t t);
// A status poll (keyboard, clock): virtual time moves on by 1 ms but never past the start of
// the next vertical retrace unless it is already there; real time follows the wall clock.
void PollClock();
// The WaitRetrace of the adapter: counts the call, composes and hands over the frame, and
// returns at the end of the vertical retrace (the one in progress, or else the next).
void WaitVerticalRetrace();
// Returns when the blanking interval in progress, or else the next one, ends.
void WaitBlankingEnd();
// Port 3DAh as the raster has it now.
uint8_t InputStatus();
// Milliseconds since midnight now.
uint32_t TimeOfDayMs();

// Ends the program because a console read found no key and none can come (exit code 2).
[[noreturn]] void NoMoreInput();
// Pumps host events (keys, window) and moves type-ahead keys into the buffer.
void PumpInput();
// A read of the BIOS data area in a loop (the keyboard buffer pointers): a memory access, not a
// BIOS or DOS call, so it costs 1 microsecond of virtual time (never passing the start of the
// vertical retrace unless already there) and pumps events at most once per millisecond. A BIOS
// key-status call costs the same.
void MemoryPoll();

}  // namespace zb
