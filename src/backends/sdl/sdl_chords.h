// The window's own keys: chords the host acts on and never stores, chosen so that no key the
// show needs (digits, letters, Enter, Esc, the cursor and function keys, Ctrl+letter control
// codes) is among them. F12 takes the screenshot with any modifiers, so it never reaches the
// show, and so does Pause (a PC keyboard stores nothing for it); the others need a modifier no
// plain key press has.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace zb {

enum class HostChord {
    None,        // an ordinary key: it goes to the show
    Quit,        // Ctrl+F9
    Fullscreen,  // Alt+Enter
    Screenshot,  // F12
    Mute,        // Ctrl+F8
    Overlay,     // Ctrl+F1: the information overlay on and off
    Pause,       // Ctrl+F2 or Pause: pause and resume
    Step,        // Ctrl+F3: on to the next retrace wait, then paused
    Rewind,      // Ctrl+F4: back to the start of the scene
    NextScene,   // Ctrl+F5: presses Space for the show
};

HostChord ChordFor(SDL_Keycode key, uint16_t mod);

}  // namespace zb
