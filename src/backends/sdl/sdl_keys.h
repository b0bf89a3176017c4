// Window key presses as BIOS keyboard-buffer words (scan code << 8 | character), as a PC
// keyboard with a layout driver stores them: the scan code comes from the physical key, the
// character from the text the layout produces for it (in code page 866).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zb {

// A key-down as the window reports it.
struct KeyPress {
    SDL_Scancode scancode;  // the physical key
    SDL_Keycode key;        // what the layout calls it (names the letter of Ctrl+letter)
    uint16_t mod;           // SDL_Keymod bits
};

// The word for a key press that produced `text` (its first character; 0 for none), or nullopt
// for a key that stores nothing (a modifier or lock key alone, a key a PC keyboard lacks).
// Enter, Esc, Backspace, Tab, Space, the keypad and the extended keys give fixed words (an
// extended key reads as character 0 and its scan code; the keypad gives digits while Num Lock
// is on); Alt gives scan code only; Ctrl gives control codes (Ctrl+2 the NUL word 0300h);
// otherwise the character is the text's CP866 code, or 0 when there is no text or CP866 lacks
// it, so that every other key press still stores its scan code.
std::optional<uint16_t> BiosKeyWord(const KeyPress& press, char32_t text);

// Pairs key-downs with the text input that follows them, so that each press stores exactly one
// word, in press order. A key-down is held until the next event: text input completes it; a
// further key-down or the end of the events at hand stores it without text. Text with no key
// waiting for it (an input method's output, an on-screen keyboard, a character typed by a tool
// on a layout without it, the rest of a text of several characters) stores each character as a
// key with scan code 0: its CP866 code, or character 0 where CP866 lacks it. Bytes that are not
// UTF-8 store nothing.
class KeyPairing {
  public:
    void KeyDown(const KeyPress& press, std::vector<uint16_t>& out);
    void Text(std::string_view utf8, std::vector<uint16_t>& out);
    void EndOfEvents(std::vector<uint16_t>& out);

  private:
    std::optional<KeyPress> pending_;
};

// Alt+Enter: the fullscreen toggle, never stored.
bool IsFullscreenToggle(SDL_Keycode key, uint16_t mod);

}  // namespace zb
