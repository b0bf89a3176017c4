/*
 * Turns a key press and its modifiers into a host action, trying the keys that work without Ctrl
 * first and the Ctrl chords last.
 */
#include "backends/sdl/sdl_chords.h"

#include "backends/sdl/sdl_keys.h"

namespace zb {

HostChord ChordFor(SDL_Keycode key, uint16_t mod) {
    if (key == SDLK_F12) return HostChord::Screenshot;
    if (key == SDLK_PAUSE) return HostChord::Pause;
    // Must come before the Ctrl test, which would return None for Alt+Enter.
    if (IsFullscreenToggle(key, mod)) return HostChord::Fullscreen;
    // Ctrl alone (no Alt, which with Ctrl can be AltGr, nor Shift).
    const bool ctrl_only = (mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_SHIFT | KMOD_GUI));
    // Lock states are not tested, so Ctrl+F9 still quits with Num Lock on, while Ctrl+Shift+F9
    // gives None.
    if (!ctrl_only) return HostChord::None;
    switch (key) {
        case SDLK_F1:
            return HostChord::Overlay;
        case SDLK_F2:
            return HostChord::Pause;
        case SDLK_F3:
            return HostChord::Step;
        case SDLK_F4:
            return HostChord::Rewind;
        case SDLK_F5:
            return HostChord::NextScene;
        case SDLK_F8:
            return HostChord::Mute;
        case SDLK_F9:
            return HostChord::Quit;
        default:
            return HostChord::None;
    }
}

}  // namespace zb
