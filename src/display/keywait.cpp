#include "display/keywait.h"

#include "display/textscreen.h"
#include "platform/dos.h"
#include "runtime/state_reset.h"

namespace zb {

KeyWaitSettings gKeyWait;
namespace {
const StateReset kReset([] { gKeyWait = KeyWaitSettings{}; });
}  // namespace

void InitKeyWait() {
    gKeyWait = KeyWaitSettings{};
}

namespace {
constexpr int32_t kSecondsPerDay = 86400;

int32_t SecondsNow() {
    const DosTime t = DosGetTime();
    return t.hours * 3600 + t.minutes * 60 + t.seconds;
}
}  // namespace

bool KeyWaiting() {
    return DosInputStatus();
}

void DrainKeys() {
    while (KeyWaiting()) DosDirectInput();
}

std::string ZeroPad(uint16_t value, uint8_t digits) {
    std::string s = std::to_string(value);
    while (s.size() < digits) s.insert(s.begin(), '0');
    return s;
}

void ShowClock(int32_t idle_deadline, bool& expired) {
    const DosTime t = DosGetTime();
    const int32_t now = t.hours * 3600 + t.minutes * 60 + t.seconds;
    if (idle_deadline >= 0 && now > idle_deadline) {
        PushScreen();
        if (gKeyWait.IdleHook) gKeyWait.IdleHook();
        PopScreen();
        expired = true;
    }
    const std::string text = ZeroPad(t.hours, 2) + ":" + ZeroPad(t.minutes, 2) +
                             (t.hundredths >= 50 ? "." : ":") + ZeroPad(t.seconds, 2);
    WriteTextAt(text, gKeyWait.ClockColumn, gKeyWait.ClockRow, gKeyWait.ClockAttr);
}

// Deadlines are kept on a count that goes on past midnight: a reading below the start time
// means the day has turned, so a day is added to it.
void WaitKeyOrTimeout(uint16_t seconds) {
    const int32_t t0 = SecondsNow();
    const int32_t idle_deadline = gKeyWait.IdleSeconds ? t0 + gKeyWait.IdleSeconds : -1;
    const bool has_deadline = seconds != 0;
    const int32_t deadline = t0 + seconds;
    bool expired = false;
    for (;;) {
        if (gKeyWait.ClockOn) ShowClock(idle_deadline, expired);
        if (has_deadline) {
            int32_t t = SecondsNow();
            if (t < t0) t += kSecondsPerDay;
            if (t > deadline) expired = true;
        }
        if (KeyWaiting() || expired) break;
    }
    DrainKeys();
}

}  // namespace zb
