// The window's own keys: chords the host acts on and never stores, chosen so that no key the
// show needs (digits, letters, Enter, Esc, the cursor and function keys, Ctrl+letter control
// codes) is among them. F12 takes the screenshot with any modifiers, so it never reaches the
// show; the others need a modifier no plain key press has.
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
};

HostChord ChordFor(SDL_Keycode key, uint16_t mod);

}  // namespace zb
