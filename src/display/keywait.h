// The timed key wait, with its (unused by the show) clock drawn on the text screen.
#pragma once
#include <cstdint>
#include <string>

namespace zb {

struct KeyWaitSettings {
    bool ClockOn = false;
    uint16_t IdleSeconds = 0;
    uint8_t ClockAttr = 7;
    uint8_t ClockColumn = 1;
    uint8_t ClockRow = 1;
    void (*IdleHook)() = nullptr;
};
extern KeyWaitSettings gKeyWait;

void InitKeyWait();
void WaitKeyOrTimeout(uint16_t seconds);
bool KeyWaiting();
void DrainKeys();
std::string ZeroPad(uint16_t value, uint8_t digits);
// Writes the clock; sets `expired` when the idle deadline (seconds since midnight, <0: none)
// has passed.
void ShowClock(int32_t idle_deadline, bool& expired);

}  // namespace zb
