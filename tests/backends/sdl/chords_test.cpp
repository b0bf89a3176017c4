// The window's own keys: each command's chords are recognised, and no key the show may need
// is taken.
#include <gtest/gtest.h>

#include <optional>

#include "backends/sdl/sdl_chords.h"

namespace zb {
namespace {

TEST(SdlChords, HostKeysAreChordsNoPlainKeyMakes) {
    struct Case {
        SDL_Scancode key;
        uint16_t mod;
        std::optional<Command> want;
    };
    const Case cases[] = {
        {SDL_SCANCODE_F9, KMOD_LCTRL, Command::Quit},
        {SDL_SCANCODE_F9, KMOD_RCTRL, Command::Quit},
        {SDL_SCANCODE_F8, KMOD_LCTRL, Command::Mute},
        {SDL_SCANCODE_RETURN, KMOD_LALT, Command::Fullscreen},
        {SDL_SCANCODE_KP_ENTER, KMOD_RALT, Command::Fullscreen},
        {SDL_SCANCODE_F12, KMOD_NONE, Command::Screenshot},
        {SDL_SCANCODE_F12, KMOD_LSHIFT, Command::Screenshot},
        {SDL_SCANCODE_F1, KMOD_LCTRL, Command::Overlay},
        {SDL_SCANCODE_F2, KMOD_RCTRL, Command::Pause},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, Command::Pause},
        {SDL_SCANCODE_PAUSE, KMOD_LCTRL, Command::Pause},
        {SDL_SCANCODE_F3, KMOD_LCTRL, Command::Step},
        {SDL_SCANCODE_F4, KMOD_LCTRL, Command::SceneStart},
        {SDL_SCANCODE_F5, KMOD_RCTRL, Command::NextScene},
        {SDL_SCANCODE_F6, KMOD_LCTRL, Command::PreviousScene},
        {SDL_SCANCODE_F7, KMOD_LCTRL, Command::SaveRun},
        // The second bindings, for desktops that take Ctrl+F1..F5.
        {SDL_SCANCODE_P, KMOD_LALT | KMOD_LSHIFT, Command::Pause},
        {SDL_SCANCODE_N, KMOD_RALT | KMOD_RSHIFT, Command::NextScene},
        {SDL_SCANCODE_UP, KMOD_LALT | KMOD_LSHIFT, Command::VolumeUp},
        // The show's keys: plain, shifted, Ctrl and Alt keys all reach it.
        {SDL_SCANCODE_F9, KMOD_NONE, std::nullopt},
        {SDL_SCANCODE_F8, KMOD_NONE, std::nullopt},
        {SDL_SCANCODE_F9, KMOD_LALT, std::nullopt},
        {SDL_SCANCODE_F9, KMOD_LSHIFT | KMOD_LCTRL, std::nullopt},
        {SDL_SCANCODE_F8, KMOD_LCTRL | KMOD_RALT, std::nullopt},  // AltGr on some systems
        {SDL_SCANCODE_F8, KMOD_LCTRL | KMOD_MODE, std::nullopt},
        {SDL_SCANCODE_F2, KMOD_LCTRL | KMOD_LGUI, std::nullopt},
        {SDL_SCANCODE_RETURN, KMOD_NONE, std::nullopt},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, std::nullopt},
        {SDL_SCANCODE_Q, KMOD_LCTRL, std::nullopt},  // Ctrl+Q: control code 11h
        {SDL_SCANCODE_M, KMOD_LCTRL, std::nullopt},  // Ctrl+M: 320Dh
        {SDL_SCANCODE_P, KMOD_LALT, std::nullopt},   // Alt+P: a key for the show
        {SDL_SCANCODE_P, KMOD_LSHIFT, std::nullopt},
        {SDL_SCANCODE_5, KMOD_NONE, std::nullopt},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, std::nullopt},
        {SDL_SCANCODE_F1, KMOD_NONE, std::nullopt},
        {SDL_SCANCODE_F2, KMOD_NONE, std::nullopt},
        {SDL_SCANCODE_F3, KMOD_LALT, std::nullopt},
        {SDL_SCANCODE_F4, KMOD_LALT, std::nullopt},  // Alt+F4 belongs to the window manager
        {SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LSHIFT, std::nullopt},
        {SDL_SCANCODE_F11, KMOD_NONE, std::nullopt},
        {SDL_SCANCODE_UP, KMOD_NONE, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandFor(c.key, c.mod), c.want)
            << SDL_GetScancodeName(c.key) << " mod " << c.mod;
    }
}

}  // namespace
}  // namespace zb
