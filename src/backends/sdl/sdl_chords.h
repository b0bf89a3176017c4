// The window's own keys: chords that start a session command (session/commands.h) and never
// reach the show, chosen so that no key the show needs (digits, letters, Enter, Esc, the
// cursor and function keys, Ctrl+letter control codes) is among them.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "session/commands.h"

namespace zb {

// The KeyboardEvent.code name of a physical key ("F2", "KeyP", "Enter"), "" for keys no
// binding uses.
std::string_view KeyCodeName(SDL_Scancode key);
// The binding modifiers of SDL's modifier state.
uint8_t BindingMods(uint16_t mod);
// The command a key press starts in the window, or nullopt for a key that goes to the show.
std::optional<Command> CommandFor(SDL_Scancode key, uint16_t mod);

}  // namespace zb
