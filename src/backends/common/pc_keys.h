// Key presses as BIOS keyboard-buffer words (scan code << 8 | character), as a PC keyboard with
// a layout driver stores them: the scan code comes from the physical key, the character from
// the text the layout produces for it (in code page 866). Shared by every backend that has a
// keyboard: a physical key is named by its USB HID usage (keyboard page), which SDL's scan
// codes and the browser's KeyboardEvent.code both identify.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zb {

// USB HID keyboard-page usages of the keys the rules below name.
namespace hid {
constexpr uint16_t k6 = 0x23;
constexpr uint16_t kReturn = 0x28;
constexpr uint16_t kEscape = 0x29;
constexpr uint16_t kBackspace = 0x2A;
constexpr uint16_t kTab = 0x2B;
constexpr uint16_t kSpace = 0x2C;
constexpr uint16_t kKeypadEnter = 0x58;
}  // namespace hid

// Modifier and lock state of a key press.
namespace keymod {
constexpr uint16_t kShift = 1 << 0;
constexpr uint16_t kCtrl = 1 << 1;
constexpr uint16_t kLeftAlt = 1 << 2;
constexpr uint16_t kRightAlt = 1 << 3;
constexpr uint16_t kAltGr = 1 << 4;  // a layout's third-level shift reported apart from Alt
constexpr uint16_t kNumLock = 1 << 5;
}  // namespace keymod

struct PcKeyPress {
    uint16_t usage;  // the physical key (USB HID usage)
    char32_t named;  // what the layout calls the key (names the letter of Ctrl+letter); 0: none
    uint16_t mods;   // keymod bits
};

// The word for a key press that produced `text` (its first character; 0 for none), or nullopt
// for a key that stores nothing (a modifier or lock key alone, a key a PC keyboard lacks).
// Enter, Esc, Backspace, Tab, Space, the keypad and the extended keys give fixed words (an
// extended key reads as character 0 and its scan code; the keypad gives digits while Num Lock
// is on); Alt gives scan code only; Ctrl gives control codes (Ctrl+2 the NUL word 0300h);
// otherwise the character is the text's CP866 code, or 0 when there is no text or CP866 lacks
// it, so that every other key press still stores its scan code.
std::optional<uint16_t> PcBiosKeyWord(const PcKeyPress& press, char32_t text);

// The CP866 code of a typed character, or 0 when the code page lacks it or it is a control
// code (below 20h, 7Fh).
uint8_t TypedCp866(char32_t ch);

// Decodes the UTF-8 character at `pos` and moves past it; a malformed or truncated sequence
// reads as U+FFFD and moves past its first byte. `pos` < s.size().
char32_t NextUtf8Char(std::string_view s, size_t& pos);

}  // namespace zb
