// The boundary between the emulated PC and the world: a backend implements Host to decide how
// time passes, where finished frames go and where key presses come from. The emulated PC calls
// it; the demo code never does.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/audio.h"
#include "platform/picture.h"

namespace zb {

struct Machine;  // machine.h includes this header

class Host {
  public:
    virtual ~Host() = default;

    // A poll of the keyboard status or the clock happened at time `now` (dots). Returns the
    // time after the poll. Virtual time: VirtualPollTime (1 ms later, never past the start of
    // the next vertical retrace); real time: the wall clock.
    virtual uint64_t PollTime(uint64_t now) = 0;

    // The machine waits for the beam until time `t`. Real time sleeps until then (and may
    // re-anchor its clock when it has fallen behind); virtual time returns at once.
    virtual void SleepUntil(uint64_t t) = 0;

    // A display frame ended; `pic` is what it showed. `retrace` is the number of the
    // WaitRetrace call that began at this frame's end, or 0 when the frame passed while the
    // program did something else (blocked on a key, loading, polling).
    virtual void FrameShown(const Picture& pic, uint64_t retrace) = 0;

    // Where the machine composes the next picture it hands to FrameShown: a host that keeps
    // the pictures it is given lends a buffer of its own, so that none is copied. The machine
    // composes it whole over what it held. nullptr (the default): the machine uses its own.
    virtual Picture* PictureBuffer() { return nullptr; }

    // True when the frame that WaitRetrace call `retrace` ends is wanted at all; false lets the
    // machine skip composing it (and skip FrameShown; a trace of frame hashes then gets the
    // frame's line from the machine). A host traces every retrace frame it is given.
    virtual bool WantsPicture(uint64_t retrace) const {
        (void)retrace;
        return true;
    }

    // False while no frame of the run is shown at all (before a start point): the machine then
    // traces no frame hash either.
    virtual bool ShowsFrames() const { return true; }

    // True when FrameShown needs the picture for frames that no retrace wait ends (a window
    // must stay fresh, a recording needs every frame); false lets the machine skip composing.
    virtual bool WantsEveryFrame() const { return false; }

    // Deliver pending input to the machine's keyboard (window events, scripted keys).
    // May throw ProgramExit (window closed, interrupt).
    virtual void PumpEvents(Machine& m) = 0;

    // Called at the start of WaitRetrace call number `retrace` (from 1), before the frame is
    // composed: scripted keys for that retrace are pressed here.
    virtual void RetraceBegins(Machine& m, uint64_t retrace) { (void)m, (void)retrace; }

    // The program blocks on a console key and none is buffered. Real time: let time pass
    // (refresh the window) and pump events. Virtual time: feed the next scripted key or end
    // the program ("no more scripted keys", exit code 2).
    virtual void WaitForInput(Machine& m) = 0;

    // The host's sound output, or nullptr when there is none (no audio device).
    virtual AudioDevice* Audio() { return nullptr; }

    // A line for the person running the program (see terminal.h). Default: standard error.
    virtual void UserMessage(std::string_view line);

    // The show entered (`begins`) or left the scene `name` (see scene_hook.h).
    virtual void SceneChanged(std::string_view name, bool begins) { (void)name, (void)begins; }

    // The program has ended with `code`; the host closes next. A window may keep the last text
    // screen up for a while, as the DOS prompt would have shown it. Returns the exit code (an
    // interrupt in the meantime changes it).
    virtual int ProgramEnds(Machine& m, int code) {
        (void)m;
        return code;
    }
};

}  // namespace zb
