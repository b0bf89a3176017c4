#include "backends/sdl/sdl_keys.h"

#include "platform/keyboard.h"

namespace zb {

namespace {

constexpr uint16_t Word(uint8_t scan, uint8_t ascii) {
    return uint16_t(scan << 8 | ascii);
}

// Characters of the US keyboard with Shift held.
char ShiftedChar(char c) {
    static constexpr char kPlain[] = "`1234567890-=[]\\;',./";
    static constexpr char kShift[] = "~!@#$%^&*()_+{}|:\"<>?";
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    for (int i = 0; kPlain[i]; ++i) {
        if (kPlain[i] == c) return kShift[i];
    }
    return c;
}

struct ExtendedKey {
    SDL_Keycode key;
    uint8_t scan;
};

// Keys that read as ASCII 0 and a scan code.
constexpr ExtendedKey kExtended[] = {
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},     {SDLK_F7, 0x41},     {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},     {SDLK_F10, 0x44},    {SDLK_F11, 0x85},    {SDLK_F12, 0x86},
    {SDLK_HOME, 0x47},   {SDLK_UP, 0x48},     {SDLK_PAGEUP, 0x49}, {SDLK_LEFT, 0x4B},
    {SDLK_RIGHT, 0x4D},  {SDLK_END, 0x4F},    {SDLK_DOWN, 0x50},   {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
};

struct KeypadKey {
    SDL_Keycode key;
    uint8_t scan;
    char digit;        // with Num Lock on
    uint8_t nav_scan;  // with Num Lock off (0: the key stores nothing)
};

constexpr KeypadKey kKeypad[] = {
    {SDLK_KP_7, 0x47, '7', 0x47}, {SDLK_KP_8, 0x48, '8', 0x48},      {SDLK_KP_9, 0x49, '9', 0x49},
    {SDLK_KP_4, 0x4B, '4', 0x4B}, {SDLK_KP_5, 0x4C, '5', 0},         {SDLK_KP_6, 0x4D, '6', 0x4D},
    {SDLK_KP_1, 0x4F, '1', 0x4F}, {SDLK_KP_2, 0x50, '2', 0x50},      {SDLK_KP_3, 0x51, '3', 0x51},
    {SDLK_KP_0, 0x52, '0', 0x52}, {SDLK_KP_PERIOD, 0x53, '.', 0x53},
};

}  // namespace

bool IsFullscreenToggle(SDL_Keycode key, uint16_t mod) {
    return (mod & KMOD_ALT) && (key == SDLK_RETURN || key == SDLK_KP_ENTER);
}

std::optional<uint16_t> BiosKeyWord(SDL_Keycode key, uint16_t mod) {
    const bool shift = mod & KMOD_SHIFT;
    const bool ctrl = mod & KMOD_CTRL;
    const bool alt = mod & KMOD_ALT;

    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return ctrl ? Word(0x1C, 0x0A) : Word(0x1C, 0x0D);
        case SDLK_ESCAPE:
            return Word(0x01, 0x1B);
        case SDLK_BACKSPACE:
            return ctrl ? Word(0x0E, 0x7F) : Word(0x0E, 0x08);
        case SDLK_TAB:
            return shift ? Word(0x0F, 0x00) : Word(0x0F, 0x09);
        case SDLK_SPACE:
            return Word(0x39, 0x20);
        case SDLK_KP_MULTIPLY:
            return Word(0x37, '*');
        case SDLK_KP_MINUS:
            return Word(0x4A, '-');
        case SDLK_KP_PLUS:
            return Word(0x4E, '+');
        case SDLK_KP_DIVIDE:
            return Word(0x35, '/');
        default:
            break;
    }
    for (const ExtendedKey& e : kExtended) {
        if (e.key == key) return Word(e.scan, 0);
    }
    for (const KeypadKey& k : kKeypad) {
        if (k.key != key) continue;
        if ((mod & KMOD_NUM) && !shift) return Word(k.scan, static_cast<uint8_t>(k.digit));
        if (k.nav_scan == 0) return std::nullopt;
        return Word(k.nav_scan, 0);
    }
    // The printable keys: SDL names them by their unshifted character.
    if (key < 0x20 || key > 0x7E) return std::nullopt;
    const char plain = static_cast<char>(key);
    const uint8_t scan = static_cast<uint8_t>(KeyWordForChar(plain) >> 8);
    if (scan == 0) return std::nullopt;
    const bool letter = plain >= 'a' && plain <= 'z';
    if (alt) return Word(scan, 0);
    if (ctrl) {
        if (letter) return Word(scan, static_cast<uint8_t>(plain - 'a' + 1));
        switch (plain) {
            case '[':
                return Word(scan, 0x1B);
            case '\\':
                return Word(scan, 0x1C);
            case ']':
                return Word(scan, 0x1D);
            case '-':
                return Word(scan, 0x1F);
            default:
                return std::nullopt;
        }
    }
    const bool caps = letter && (mod & KMOD_CAPS);
    const char c = (shift != caps) ? ShiftedChar(plain) : plain;
    return Word(scan, static_cast<uint8_t>(c));
}

}  // namespace zb
