// Window key presses as BIOS keyboard-buffer words (scan code << 8 | ASCII), as the keyboard
// interrupt of a US keyboard stores them.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>

namespace zb {

// The word for a key press with the given modifiers (SDL_Keymod bits), or nullopt for a key
// that stores nothing (a modifier alone, an unknown key). Extended keys read as ASCII 0 and
// their scan code; the keypad gives digits while Num Lock is on.
std::optional<uint16_t> BiosKeyWord(SDL_Keycode key, uint16_t mod);

// Alt+Enter: the fullscreen toggle, never stored.
bool IsFullscreenToggle(SDL_Keycode key, uint16_t mod);

}  // namespace zb
