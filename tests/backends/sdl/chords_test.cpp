// The window's own keys: each chord is recognised, and no key the show may need is taken.
#include <gtest/gtest.h>

#include "backends/sdl/sdl_chords.h"

namespace zb {
namespace {

TEST(SdlChords, HostKeysAreChordsNoPlainKeyMakes) {
    struct Case {
        SDL_Keycode key;
        uint16_t mod;
        HostChord want;
    };
    const Case cases[] = {
        {SDLK_F9, KMOD_LCTRL, HostChord::Quit},
        {SDLK_F9, KMOD_RCTRL, HostChord::Quit},
        {SDLK_F8, KMOD_LCTRL, HostChord::Mute},
        {SDLK_RETURN, KMOD_LALT, HostChord::Fullscreen},
        {SDLK_KP_ENTER, KMOD_RALT, HostChord::Fullscreen},
        {SDLK_F12, KMOD_NONE, HostChord::Screenshot},
        {SDLK_F12, KMOD_LSHIFT, HostChord::Screenshot},
        {SDLK_F1, KMOD_LCTRL, HostChord::Overlay},
        {SDLK_F2, KMOD_RCTRL, HostChord::Pause},
        {SDLK_PAUSE, KMOD_NONE, HostChord::Pause},
        {SDLK_PAUSE, KMOD_LCTRL, HostChord::Pause},
        {SDLK_F3, KMOD_LCTRL, HostChord::Step},
        {SDLK_F4, KMOD_LCTRL, HostChord::Rewind},
        {SDLK_F5, KMOD_RCTRL, HostChord::NextScene},
        // The show's keys: plain, shifted, Ctrl and Alt keys all reach it.
        {SDLK_F9, KMOD_NONE, HostChord::None},
        {SDLK_F8, KMOD_NONE, HostChord::None},
        {SDLK_F9, KMOD_LALT, HostChord::None},
        {SDLK_F9, KMOD_LSHIFT | KMOD_LCTRL, HostChord::None},
        {SDLK_F8, KMOD_LCTRL | KMOD_RALT, HostChord::None},  // AltGr on some systems
        {SDLK_RETURN, KMOD_NONE, HostChord::None},
        {SDLK_RETURN, KMOD_LCTRL, HostChord::None},
        {SDLK_q, KMOD_LCTRL, HostChord::None},  // Ctrl+Q: control code 11h
        {SDLK_m, KMOD_LCTRL, HostChord::None},  // Ctrl+M: 320Dh
        {SDLK_5, KMOD_NONE, HostChord::None},
        {SDLK_ESCAPE, KMOD_NONE, HostChord::None},
        {SDLK_F1, KMOD_NONE, HostChord::None},
        {SDLK_F2, KMOD_NONE, HostChord::None},
        {SDLK_F3, KMOD_LALT, HostChord::None},
        {SDLK_F4, KMOD_LALT, HostChord::None},  // Alt+F4 belongs to the window manager
        {SDLK_F5, KMOD_LCTRL | KMOD_LSHIFT, HostChord::None},
        {SDLK_F6, KMOD_LCTRL, HostChord::None},
        {SDLK_F10, KMOD_LCTRL, HostChord::None},
        {SDLK_F11, KMOD_NONE, HostChord::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChordFor(c.key, c.mod), c.want) << SDL_GetKeyName(c.key) << " mod " << c.mod;
    }
}

}  // namespace
}  // namespace zb
