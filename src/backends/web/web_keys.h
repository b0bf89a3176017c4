// Browser key presses as BIOS keyboard-buffer words, by the rules every backend with a keyboard
// shares (backends/common/pc_keys.h): the physical key from KeyboardEvent.code, the character
// from KeyboardEvent.key when it is one character.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "session/commands.h"

namespace zb {

// The modifier state the page reports with a key press (KeyboardEvent's flags and
// getModifierState).
namespace dommod {
constexpr uint16_t kShift = 1 << 0;
constexpr uint16_t kCtrl = 1 << 1;
constexpr uint16_t kAlt = 1 << 2;
constexpr uint16_t kAltGraph = 1 << 3;
constexpr uint16_t kNumLock = 1 << 4;
constexpr uint16_t kRepeat = 1 << 5;  // KeyboardEvent.repeat: the key is held down
}  // namespace dommod

// The USB HID usage of a KeyboardEvent.code value, or 0 for a code the table lacks.
uint16_t DomCodeUsage(std::string_view code);

// The word for a key-down with KeyboardEvent.code `code`, KeyboardEvent.key `key` (UTF-8) and
// dommod bits `mods`, or nullopt when the press stores nothing (a modifier alone, a key a PC
// keyboard lacks that types nothing). AltGraph types the layout's third characters (on some
// systems the browser reports it as Ctrl+Alt as well); Ctrl without it types no text.
std::optional<uint16_t> DomKeyWord(std::string_view code, std::string_view key, uint16_t mods);

// Keys the browser acts on, or that a viewer expects it to (reload, closing and opening tabs
// and windows, fullscreen, developer tools, the address bar, zoom, history, focus moving with
// Tab): the page leaves them to the browser, neither taking them for the show nor stopping
// the browser's default action. Function keys the browser owns count with any modifier. None
// is a page command's binding (the page looks for its commands first all the same).
bool BrowserOwnsKey(std::string_view code, uint16_t mods);

// The page's own keys: the session command a key-down with KeyboardEvent.code `code` and
// dommod bits `mods` starts on the page (session/commands.h: the shared bindings, and the
// window's chords the browser does not own), or nullopt for a key that goes to the show.
std::optional<Command> DomCommand(std::string_view code, uint16_t mods);

}  // namespace zb
