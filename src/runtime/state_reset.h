// Every module with state keeps it in one plain struct with one instance (gDisplay, gTitle, ...)
// and registers how to reset it, so that ResetDemoState gives a fresh program.
#pragma once

namespace zb {

// Resets every piece of demo state to its program-start value (tests; the start of a run).
void ResetDemoState();

// Registers a module's reset with ResetDemoState; define one per module with state:
//   const StateReset kReset([] { gMyState = MyState{}; });
struct StateReset {
    explicit StateReset(void (*reset)());
};

}  // namespace zb
