#include "backends/sdl/sdl_keys.h"

#include "backends/common/pc_keys.h"

namespace zb {

namespace {

// SDL's scan codes are the USB HID usages of the keys.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_RETURN == hid::kReturn &&
              SDL_SCANCODE_KP_ENTER == hid::kKeypadEnter && SDL_SCANCODE_6 == hid::k6 &&
              SDL_SCANCODE_NONUSBACKSLASH == 0x64 && SDL_SCANCODE_INTERNATIONAL3 == 0x89);

// What NextUtf8Char gives for bytes that are not UTF-8: no character at all.
constexpr char32_t kNotText = 0xFFFD;

PcKeyPress ToPc(const KeyPress& press) {
    uint16_t mods = 0;
    if (press.mod & KMOD_SHIFT) mods |= keymod::kShift;
    if (press.mod & KMOD_CTRL) mods |= keymod::kCtrl;
    if (press.mod & KMOD_LALT) mods |= keymod::kLeftAlt;
    if (press.mod & KMOD_RALT) mods |= keymod::kRightAlt;
    if (press.mod & KMOD_MODE) mods |= keymod::kAltGr;
    if (press.mod & KMOD_NUM) mods |= keymod::kNumLock;
    const char32_t named = press.key >= 0 && press.key < 0x110000 ? char32_t(press.key) : 0;
    return PcKeyPress{static_cast<uint16_t>(press.scancode), named, mods};
}

}  // namespace

bool IsFullscreenToggle(SDL_Keycode key, uint16_t mod) {
    return (mod & KMOD_ALT) && (key == SDLK_RETURN || key == SDLK_KP_ENTER);
}

std::optional<uint16_t> BiosKeyWord(const KeyPress& press, char32_t text) {
    return PcBiosKeyWord(ToPc(press), text);
}

void KeyPairing::KeyDown(const KeyPress& press, std::vector<uint16_t>& out) {
    EndOfEvents(out);
    pending_ = press;
}

void KeyPairing::Text(std::string_view utf8, std::vector<uint16_t>& out) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t ch = NextUtf8Char(utf8, pos);
        if (pending_) {
            if (auto word = BiosKeyWord(*pending_, ch)) out.push_back(*word);
            pending_.reset();
        } else if (ch != kNotText) {
            // Text of no key (an on-screen keyboard, an input method, a character the layout
            // lacks): a key all the same, scan code 0.
            out.push_back(uint16_t(TypedCp866(ch)));
        }
    }
}

void KeyPairing::EndOfEvents(std::vector<uint16_t>& out) {
    if (!pending_) return;
    if (auto word = BiosKeyWord(*pending_, 0)) out.push_back(*word);
    pending_.reset();
}

}  // namespace zb
