#include "backends/sdl/sdl_chords.h"

#include "backends/sdl/sdl_keys.h"

namespace zb {

HostChord ChordFor(SDL_Keycode key, uint16_t mod) {
    if (key == SDLK_F12) return HostChord::Screenshot;
    if (IsFullscreenToggle(key, mod)) return HostChord::Fullscreen;
    // Ctrl alone (no Alt, which with Ctrl can be AltGr, nor Shift).
    const bool ctrl_only = (mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_SHIFT | KMOD_GUI));
    if (ctrl_only && key == SDLK_F9) return HostChord::Quit;
    if (ctrl_only && key == SDLK_F8) return HostChord::Mute;
    return HostChord::None;
}

}  // namespace zb
