// The keys of --keys as every host presses them: the start-up keys typed ahead at the first
// event pump, "@N:K" keys when WaitRetrace call N begins, "@N+D:K" keys at the first event pump
// at least D dots after call N began. A pressed key joins the type-ahead, which fills the BIOS
// buffer as it has room (LandKey logs where each lands).
#pragma once
#include <cstddef>

#include "platform/machine.h"
#include "session/keyscript.h"

namespace zb {

class ScriptedKeys {
  public:
    ScriptedKeys() = default;
    explicit ScriptedKeys(KeyScript script) : script_(std::move(script)) {}

    // At every event pump of the host (and at the start of every WaitRetrace call): presses the
    // start-up keys the first time, and every timed key now due.
    void Pump(Machine& m);

    // What a blocked console read (no key in the buffer) does next.
    enum class Blocked {
        kKeyReady,  // a key is in the buffer now (one was due, or the next was pressed early)
        kWait,      // the next key is due later in this retrace: let a frame pass, then pump
        kNone,      // no scripted key is left
    };
    // The next key is pressed at once unless it is due later in the current retrace: no retrace
    // comes while the program waits, so a key of a later one would never be due.
    Blocked BlockedRead(Machine& m);

    // Keys not pressed yet (the start-up keys count until the first pump).
    size_t Left() const;
    // Drops the keys not pressed yet (the program has ended).
    void Clear();

  private:
    void Press(Machine& m, uint16_t word);

    KeyScript script_;
    size_t next_ = 0;  // the first key of script_.timed not pressed yet
    bool typed_initial_ = false;
};

}  // namespace zb
