#include "backends/sdl/sdl_keys.h"

#include "platform/cp866.h"

namespace zb {

namespace {

constexpr uint16_t Word(uint8_t scan, uint8_t ch) {
    return uint16_t(scan << 8 | ch);
}

struct ScanEntry {
    SDL_Scancode key;
    uint8_t scan;  // PC scan code set 1
    char us;       // the US layout's unshifted character (0: none)
};

// The keys that give a character: their PC scan codes and what a US keyboard calls them.
constexpr ScanEntry kMainKeys[] = {
    {SDL_SCANCODE_A, 0x1E, 'a'},
    {SDL_SCANCODE_B, 0x30, 'b'},
    {SDL_SCANCODE_C, 0x2E, 'c'},
    {SDL_SCANCODE_D, 0x20, 'd'},
    {SDL_SCANCODE_E, 0x12, 'e'},
    {SDL_SCANCODE_F, 0x21, 'f'},
    {SDL_SCANCODE_G, 0x22, 'g'},
    {SDL_SCANCODE_H, 0x23, 'h'},
    {SDL_SCANCODE_I, 0x17, 'i'},
    {SDL_SCANCODE_J, 0x24, 'j'},
    {SDL_SCANCODE_K, 0x25, 'k'},
    {SDL_SCANCODE_L, 0x26, 'l'},
    {SDL_SCANCODE_M, 0x32, 'm'},
    {SDL_SCANCODE_N, 0x31, 'n'},
    {SDL_SCANCODE_O, 0x18, 'o'},
    {SDL_SCANCODE_P, 0x19, 'p'},
    {SDL_SCANCODE_Q, 0x10, 'q'},
    {SDL_SCANCODE_R, 0x13, 'r'},
    {SDL_SCANCODE_S, 0x1F, 's'},
    {SDL_SCANCODE_T, 0x14, 't'},
    {SDL_SCANCODE_U, 0x16, 'u'},
    {SDL_SCANCODE_V, 0x2F, 'v'},
    {SDL_SCANCODE_W, 0x11, 'w'},
    {SDL_SCANCODE_X, 0x2D, 'x'},
    {SDL_SCANCODE_Y, 0x15, 'y'},
    {SDL_SCANCODE_Z, 0x2C, 'z'},
    {SDL_SCANCODE_1, 0x02, '1'},
    {SDL_SCANCODE_2, 0x03, '2'},
    {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'},
    {SDL_SCANCODE_5, 0x06, '5'},
    {SDL_SCANCODE_6, 0x07, '6'},
    {SDL_SCANCODE_7, 0x08, '7'},
    {SDL_SCANCODE_8, 0x09, '8'},
    {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},
    {SDL_SCANCODE_MINUS, 0x0C, '-'},
    {SDL_SCANCODE_EQUALS, 0x0D, '='},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '['},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\'},
    {SDL_SCANCODE_NONUSHASH, 0x2B, '\\'},  // ISO: the key left of Enter
    {SDL_SCANCODE_SEMICOLON, 0x27, ';'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\''},
    {SDL_SCANCODE_GRAVE, 0x29, '`'},
    {SDL_SCANCODE_COMMA, 0x33, ','},
    {SDL_SCANCODE_PERIOD, 0x34, '.'},
    {SDL_SCANCODE_SLASH, 0x35, '/'},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0},  // ISO: the key left of Z
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0},  // JIS: the key left of right Shift
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0},  // JIS: the key left of Backspace
};

struct FixedKey {
    SDL_Scancode key;
    uint16_t word;
};

// Keys whose word does not depend on the layout: the extended keys read as character 0 and
// their scan code; the keypad's operators as their characters.
constexpr FixedKey kFixed[] = {
    {SDL_SCANCODE_F1, 0x3B00},          {SDL_SCANCODE_F2, 0x3C00},
    {SDL_SCANCODE_F3, 0x3D00},          {SDL_SCANCODE_F4, 0x3E00},
    {SDL_SCANCODE_F5, 0x3F00},          {SDL_SCANCODE_F6, 0x4000},
    {SDL_SCANCODE_F7, 0x4100},          {SDL_SCANCODE_F8, 0x4200},
    {SDL_SCANCODE_F9, 0x4300},          {SDL_SCANCODE_F10, 0x4400},
    {SDL_SCANCODE_F11, 0x8500},         {SDL_SCANCODE_F12, 0x8600},
    {SDL_SCANCODE_HOME, 0x4700},        {SDL_SCANCODE_UP, 0x4800},
    {SDL_SCANCODE_PAGEUP, 0x4900},      {SDL_SCANCODE_LEFT, 0x4B00},
    {SDL_SCANCODE_RIGHT, 0x4D00},       {SDL_SCANCODE_END, 0x4F00},
    {SDL_SCANCODE_DOWN, 0x5000},        {SDL_SCANCODE_PAGEDOWN, 0x5100},
    {SDL_SCANCODE_INSERT, 0x5200},      {SDL_SCANCODE_DELETE, 0x5300},
    {SDL_SCANCODE_ESCAPE, 0x011B},      {SDL_SCANCODE_SPACE, 0x3920},
    {SDL_SCANCODE_KP_MULTIPLY, 0x372A}, {SDL_SCANCODE_KP_MINUS, 0x4A2D},
    {SDL_SCANCODE_KP_PLUS, 0x4E2B},     {SDL_SCANCODE_KP_DIVIDE, 0x352F},
};

struct KeypadKey {
    SDL_Scancode key;
    uint8_t scan;
    char digit;  // with Num Lock on (and no Shift); otherwise the key reads as its scan code
};

constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7'},      {SDL_SCANCODE_KP_8, 0x48, '8'},
    {SDL_SCANCODE_KP_9, 0x49, '9'},      {SDL_SCANCODE_KP_4, 0x4B, '4'},
    {SDL_SCANCODE_KP_5, 0x4C, '5'},      {SDL_SCANCODE_KP_6, 0x4D, '6'},
    {SDL_SCANCODE_KP_1, 0x4F, '1'},      {SDL_SCANCODE_KP_2, 0x50, '2'},
    {SDL_SCANCODE_KP_3, 0x51, '3'},      {SDL_SCANCODE_KP_0, 0x52, '0'},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.'},
};

const ScanEntry* FindMainKey(SDL_Scancode sc) {
    for (const ScanEntry& e : kMainKeys) {
        if (e.key == sc) return &e;
    }
    return nullptr;
}

// The control code of Ctrl with the key whose character is `c`, or 0 for none.
uint8_t ControlCode(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 1);
    switch (c) {
        case '[':
            return 0x1B;
        case '\\':
            return 0x1C;
        case ']':
            return 0x1D;
        case '-':
            return 0x1F;
        default:
            return 0;
    }
}

// The CP866 code of a typed character, or 0 when the code page lacks it (codes below 20h and
// 7Fh are control codes, not characters a layout types).
uint8_t TypedChar(char32_t ch) {
    const int code = UnicodeToCp866(ch);
    if (code < 0x20 || code == 0x7F) return 0;
    return static_cast<uint8_t>(code);
}

// Decodes the UTF-8 character at `pos` and moves past it; a malformed or truncated sequence
// reads as U+FFFD and moves past its first byte.
char32_t NextChar(std::string_view s, size_t& pos) {
    const auto b = static_cast<unsigned char>(s[pos++]);
    if (b < 0x80) return b;
    int more;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3, c = b & 0x07;
    } else {
        return 0xFFFD;
    }
    if (s.size() - pos < size_t(more)) return 0xFFFD;
    for (int i = 0; i < more; ++i) {
        const auto t = static_cast<unsigned char>(s[pos + size_t(i)]);
        if ((t & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (t & 0x3F);
    }
    pos += size_t(more);
    return c;
}

}  // namespace

bool IsFullscreenToggle(SDL_Keycode key, uint16_t mod) {
    return (mod & KMOD_ALT) && (key == SDLK_RETURN || key == SDLK_KP_ENTER);
}

std::optional<uint16_t> BiosKeyWord(const KeyPress& press, char32_t text) {
    const uint16_t mod = press.mod;
    const bool shift = mod & KMOD_SHIFT;
    // AltGr (right Alt, or Ctrl+Alt where the system reports it so) types the layout's third
    // characters: with text it is a shift, not Alt or Ctrl.
    const bool altgr_text = text != 0 && (mod & (KMOD_RALT | KMOD_MODE));
    const bool alt = (mod & KMOD_LALT) || ((mod & KMOD_RALT) && !altgr_text);
    const bool ctrl = (mod & KMOD_CTRL) && !altgr_text;

    switch (press.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return ctrl ? Word(0x1C, 0x0A) : Word(0x1C, 0x0D);
        case SDL_SCANCODE_BACKSPACE:
            return ctrl ? Word(0x0E, 0x7F) : Word(0x0E, 0x08);
        case SDL_SCANCODE_TAB:
            return shift ? Word(0x0F, 0x00) : Word(0x0F, 0x09);
        default:
            break;
    }
    for (const FixedKey& f : kFixed) {
        if (f.key == press.scancode) return f.word;
    }
    for (const KeypadKey& k : kKeypad) {
        if (k.key != press.scancode) continue;
        if ((mod & KMOD_NUM) && !shift) return Word(k.scan, static_cast<uint8_t>(k.digit));
        return Word(k.scan, 0);
    }

    const ScanEntry* key = FindMainKey(press.scancode);
    if (!key) {
        // A key a PC keyboard lacks: only its text, if it has any.
        const uint8_t c = TypedChar(text);
        if (c == 0) return std::nullopt;
        return Word(0, c);
    }
    if (alt) {
        // Alt with the digit row has codes of its own (Alt+1..Alt+= are 78h..83h).
        if (key->scan >= 0x02 && key->scan <= 0x0D)
            return Word(static_cast<uint8_t>(key->scan + 0x76), 0);
        return Word(key->scan, 0);
    }
    if (ctrl) {
        // The layout's letter (the key's US letter when the layout's is not Latin); Ctrl+6 is
        // RS, Ctrl+2 and the other keys give character 0.
        char named = key->us;
        if (press.key >= 0x20 && press.key < 0x7F) named = static_cast<char>(press.key);
        if (named >= 'A' && named <= 'Z') named = static_cast<char>(named - 'A' + 'a');
        if (press.scancode == SDL_SCANCODE_6) return Word(key->scan, 0x1E);
        return Word(key->scan, ControlCode(named));
    }
    return Word(key->scan, TypedChar(text));
}

void KeyPairing::KeyDown(const KeyPress& press, std::vector<uint16_t>& out) {
    EndOfEvents(out);
    pending_ = press;
}

void KeyPairing::Text(std::string_view utf8, std::vector<uint16_t>& out) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t ch = NextChar(utf8, pos);
        if (pending_) {
            if (auto word = BiosKeyWord(*pending_, ch)) out.push_back(*word);
            pending_.reset();
        } else if (const uint8_t c = TypedChar(ch)) {
            out.push_back(Word(0, c));
        }
    }
}

void KeyPairing::EndOfEvents(std::vector<uint16_t>& out) {
    if (!pending_) return;
    if (auto word = BiosKeyWord(*pending_, 0)) out.push_back(*word);
    pending_.reset();
}

}  // namespace zb
