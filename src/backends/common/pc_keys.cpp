#include "backends/common/pc_keys.h"

#include "platform/cp866.h"

namespace zb {

namespace {

constexpr uint16_t Word(uint8_t scan, uint8_t ch) {
    return uint16_t(scan << 8 | ch);
}

struct ScanEntry {
    uint16_t usage;
    uint8_t scan;  // PC scan code set 1
    char us;       // the US layout's unshifted character (0: none)
};

// The keys that give a character: their PC scan codes and what a US keyboard calls them.
constexpr ScanEntry kMainKeys[] = {
    {0x04, 0x1E, 'a'},  {0x05, 0x30, 'b'},  {0x06, 0x2E, 'c'}, {0x07, 0x20, 'd'}, {0x08, 0x12, 'e'},
    {0x09, 0x21, 'f'},  {0x0A, 0x22, 'g'},  {0x0B, 0x23, 'h'}, {0x0C, 0x17, 'i'}, {0x0D, 0x24, 'j'},
    {0x0E, 0x25, 'k'},  {0x0F, 0x26, 'l'},  {0x10, 0x32, 'm'}, {0x11, 0x31, 'n'}, {0x12, 0x18, 'o'},
    {0x13, 0x19, 'p'},  {0x14, 0x10, 'q'},  {0x15, 0x13, 'r'}, {0x16, 0x1F, 's'}, {0x17, 0x14, 't'},
    {0x18, 0x16, 'u'},  {0x19, 0x2F, 'v'},  {0x1A, 0x11, 'w'}, {0x1B, 0x2D, 'x'}, {0x1C, 0x15, 'y'},
    {0x1D, 0x2C, 'z'},  {0x1E, 0x02, '1'},  {0x1F, 0x03, '2'}, {0x20, 0x04, '3'}, {0x21, 0x05, '4'},
    {0x22, 0x06, '5'},  {0x23, 0x07, '6'},  {0x24, 0x08, '7'}, {0x25, 0x09, '8'}, {0x26, 0x0A, '9'},
    {0x27, 0x0B, '0'},  {0x2D, 0x0C, '-'},  {0x2E, 0x0D, '='}, {0x2F, 0x1A, '['}, {0x30, 0x1B, ']'},
    {0x31, 0x2B, '\\'}, {0x32, 0x2B, '\\'},  // ISO: the key left of Enter
    {0x33, 0x27, ';'},  {0x34, 0x28, '\''}, {0x35, 0x29, '`'}, {0x36, 0x33, ','}, {0x37, 0x34, '.'},
    {0x38, 0x35, '/'},  {0x64, 0x56, 0},  // ISO: the key left of Z
    {0x87, 0x73, 0},                      // JIS: the key left of right Shift
    {0x89, 0x7D, 0},                      // JIS: the key left of Backspace
};

struct FixedKey {
    uint16_t usage;
    uint16_t word;
};

// Keys whose word does not depend on the layout: the extended keys read as character 0 and
// their scan code; the keypad's operators as their characters.
constexpr FixedKey kFixed[] = {
    {0x3A, 0x3B00},  // F1
    {0x3B, 0x3C00},         {0x3C, 0x3D00},        {0x3D, 0x3E00}, {0x3E, 0x3F00},
    {0x3F, 0x4000},         {0x40, 0x4100},        {0x41, 0x4200}, {0x42, 0x4300},
    {0x43, 0x4400},         {0x44, 0x8500},                         // F11
    {0x45, 0x8600},                                                 // F12
    {0x4A, 0x4700},                                                 // Home
    {0x52, 0x4800},                                                 // Up
    {0x4B, 0x4900},                                                 // Page Up
    {0x50, 0x4B00},                                                 // Left
    {0x4F, 0x4D00},                                                 // Right
    {0x4D, 0x4F00},                                                 // End
    {0x51, 0x5000},                                                 // Down
    {0x4E, 0x5100},                                                 // Page Down
    {0x49, 0x5200},                                                 // Insert
    {0x4C, 0x5300},                                                 // Delete
    {hid::kEscape, 0x011B}, {hid::kSpace, 0x3920}, {0x55, 0x372A},  // keypad *
    {0x56, 0x4A2D},                                                 // keypad -
    {0x57, 0x4E2B},                                                 // keypad +
    {0x54, 0x352F},                                                 // keypad /
};

struct KeypadKey {
    uint16_t usage;
    uint8_t scan;
    char digit;  // with Num Lock on (and no Shift); otherwise the key reads as its scan code
};

constexpr KeypadKey kKeypad[] = {
    {0x5F, 0x47, '7'}, {0x60, 0x48, '8'}, {0x61, 0x49, '9'}, {0x5C, 0x4B, '4'},
    {0x5D, 0x4C, '5'}, {0x5E, 0x4D, '6'}, {0x59, 0x4F, '1'}, {0x5A, 0x50, '2'},
    {0x5B, 0x51, '3'}, {0x62, 0x52, '0'}, {0x63, 0x53, '.'},
};

const ScanEntry* FindMainKey(uint16_t usage) {
    for (const ScanEntry& e : kMainKeys) {
        if (e.usage == usage) return &e;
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

}  // namespace

uint8_t TypedCp866(char32_t ch) {
    const int code = UnicodeToCp866(ch);
    if (code < 0x20 || code == 0x7F) return 0;
    return static_cast<uint8_t>(code);
}

char32_t NextUtf8Char(std::string_view s, size_t& pos) {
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

std::optional<uint16_t> PcBiosKeyWord(const PcKeyPress& press, char32_t text) {
    const uint16_t mod = press.mods;
    const bool shift = mod & keymod::kShift;
    // AltGr (right Alt, or Ctrl+Alt where the system reports it so) types the layout's third
    // characters: with text it is a shift, not Alt or Ctrl.
    const bool altgr_text = text != 0 && (mod & (keymod::kRightAlt | keymod::kAltGr));
    const bool alt = (mod & keymod::kLeftAlt) || ((mod & keymod::kRightAlt) && !altgr_text);
    const bool ctrl = (mod & keymod::kCtrl) && !altgr_text;

    switch (press.usage) {
        case hid::kReturn:
        case hid::kKeypadEnter:
            return ctrl ? Word(0x1C, 0x0A) : Word(0x1C, 0x0D);
        case hid::kBackspace:
            return ctrl ? Word(0x0E, 0x7F) : Word(0x0E, 0x08);
        case hid::kTab:
            return shift ? Word(0x0F, 0x00) : Word(0x0F, 0x09);
        default:
            break;
    }
    for (const FixedKey& f : kFixed) {
        if (f.usage == press.usage) return f.word;
    }
    for (const KeypadKey& k : kKeypad) {
        if (k.usage != press.usage) continue;
        if ((mod & keymod::kNumLock) && !shift) return Word(k.scan, static_cast<uint8_t>(k.digit));
        return Word(k.scan, 0);
    }

    const ScanEntry* key = FindMainKey(press.usage);
    if (!key) {
        // A key a PC keyboard lacks: only its text, if it has any.
        const uint8_t c = TypedCp866(text);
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
        if (press.named >= 0x20 && press.named < 0x7F) named = static_cast<char>(press.named);
        if (named >= 'A' && named <= 'Z') named = static_cast<char>(named - 'A' + 'a');
        if (press.usage == hid::k6) return Word(key->scan, 0x1E);
        return Word(key->scan, ControlCode(named));
    }
    return Word(key->scan, TypedCp866(text));
}

}  // namespace zb
