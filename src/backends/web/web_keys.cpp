#include "backends/web/web_keys.h"

#include "backends/common/pc_keys.h"

namespace zb {

namespace {

struct CodeUsage {
    std::string_view code;
    uint16_t usage;
};

// The KeyboardEvent.code names of the keys that are not letters or digits.
constexpr CodeUsage kCodes[] = {
    {"Enter", 0x28},
    {"Escape", 0x29},
    {"Backspace", 0x2A},
    {"Tab", 0x2B},
    {"Space", 0x2C},
    {"Minus", 0x2D},
    {"Equal", 0x2E},
    {"BracketLeft", 0x2F},
    {"BracketRight", 0x30},
    {"Backslash", 0x31},
    {"Semicolon", 0x33},
    {"Quote", 0x34},
    {"Backquote", 0x35},
    {"Comma", 0x36},
    {"Period", 0x37},
    {"Slash", 0x38},
    {"CapsLock", 0x39},
    {"F1", 0x3A},
    {"F2", 0x3B},
    {"F3", 0x3C},
    {"F4", 0x3D},
    {"F5", 0x3E},
    {"F6", 0x3F},
    {"F7", 0x40},
    {"F8", 0x41},
    {"F9", 0x42},
    {"F10", 0x43},
    {"F11", 0x44},
    {"F12", 0x45},
    {"PrintScreen", 0x46},
    {"ScrollLock", 0x47},
    {"Pause", 0x48},
    {"Insert", 0x49},
    {"Home", 0x4A},
    {"PageUp", 0x4B},
    {"Delete", 0x4C},
    {"End", 0x4D},
    {"PageDown", 0x4E},
    {"ArrowRight", 0x4F},
    {"ArrowLeft", 0x50},
    {"ArrowDown", 0x51},
    {"ArrowUp", 0x52},
    {"NumLock", 0x53},
    {"NumpadDivide", 0x54},
    {"NumpadMultiply", 0x55},
    {"NumpadSubtract", 0x56},
    {"NumpadAdd", 0x57},
    {"NumpadEnter", 0x58},
    {"Numpad1", 0x59},
    {"Numpad2", 0x5A},
    {"Numpad3", 0x5B},
    {"Numpad4", 0x5C},
    {"Numpad5", 0x5D},
    {"Numpad6", 0x5E},
    {"Numpad7", 0x5F},
    {"Numpad8", 0x60},
    {"Numpad9", 0x61},
    {"Numpad0", 0x62},
    {"NumpadDecimal", 0x63},
    {"IntlBackslash", 0x64},
    {"ContextMenu", 0x65},
    {"IntlRo", 0x87},
    {"IntlYen", 0x89},
    {"ControlLeft", 0xE0},
    {"ShiftLeft", 0xE1},
    {"AltLeft", 0xE2},
    {"MetaLeft", 0xE3},
    {"ControlRight", 0xE4},
    {"ShiftRight", 0xE5},
    {"AltRight", 0xE6},
    {"MetaRight", 0xE7},
};

// The one character `key` holds, or 0 when it holds a key name ("Shift", "Dead") or nothing.
char32_t SingleChar(std::string_view key) {
    if (key.empty()) return 0;
    size_t pos = 0;
    const char32_t c = NextUtf8Char(key, pos);
    return pos == key.size() && c != 0xFFFD ? c : 0;
}

}  // namespace

uint16_t DomCodeUsage(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<uint16_t>(0x04 + (code[3] - 'A'));
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return code[5] == '0' ? 0x27 : static_cast<uint16_t>(0x1E + (code[5] - '1'));
    for (const CodeUsage& c : kCodes) {
        if (c.code == code) return c.usage;
    }
    return 0;
}

std::optional<uint16_t> DomKeyWord(std::string_view code, std::string_view key, uint16_t mods) {
    const char32_t ch = SingleChar(key);
    uint16_t pc = 0;
    if (mods & dommod::kShift) pc |= keymod::kShift;
    if (mods & dommod::kNumLock) pc |= keymod::kNumLock;
    if (mods & dommod::kAltGraph) {
        pc |= keymod::kAltGr;
    } else {
        if (mods & dommod::kCtrl) pc |= keymod::kCtrl;
        if (mods & dommod::kAlt) pc |= keymod::kLeftAlt;
    }
    const bool ctrl_only = (mods & dommod::kCtrl) && !(mods & dommod::kAltGraph);
    return PcBiosKeyWord(PcKeyPress{DomCodeUsage(code), ch, pc}, ctrl_only ? 0 : ch);
}

bool BrowserOwnsKey(std::string_view code, uint16_t mods) {
    // Reload, fullscreen, developer tools, the address bar (F6), with any modifier.
    for (const std::string_view key :
         {"F5", "F6", "F11", "F12", "BrowserBack", "BrowserForward", "BrowserRefresh"}) {
        if (code == key) return true;
    }
    if (code == "Tab") return !(mods & (dommod::kAlt | dommod::kAltGraph));  // focus, tabs
    const bool ctrl = (mods & dommod::kCtrl) && !(mods & dommod::kAltGraph);
    const bool alt = (mods & dommod::kAlt) && !(mods & dommod::kAltGraph) && !ctrl;
    if (code == "F4") return ctrl || alt;  // close the tab, the window
    if (alt && !(mods & dommod::kShift)) {
        // History and the home page; the address bar.
        return code == "ArrowLeft" || code == "ArrowRight" || code == "Home" || code == "KeyD";
    }
    if (!ctrl || (mods & dommod::kAlt)) return false;
    // Ctrl (and Ctrl+Shift) with a letter the browser uses: tabs, windows, reload, the address
    // bar, history, downloads, bookmarks, find, print, save, open, source, developer tools,
    // quit; the digits pick a tab, Equal, Minus and 0 zoom; PageUp and PageDown change tabs.
    static constexpr std::string_view kCtrlKeys[] = {
        "KeyW",   "KeyT",    "KeyN",           "KeyR",   "KeyL",    "KeyH",  "KeyJ",
        "KeyD",   "KeyF",    "KeyG",           "KeyP",   "KeyS",    "KeyO",  "KeyU",
        "KeyI",   "KeyQ",    "KeyK",           "KeyE",   "Equal",   "Minus", "NumpadAdd",
        "Digit0", "Numpad0", "NumpadSubtract", "PageUp", "PageDown"};
    for (const std::string_view key : kCtrlKeys) {
        if (code == key) return true;
    }
    return code.size() == 6 && code.starts_with("Digit") && code[5] >= '1' && code[5] <= '9';
}

std::optional<Command> DomCommand(std::string_view code, uint16_t mods) {
    uint8_t bits = 0;
    if (mods & dommod::kCtrl) bits |= bindmod::kCtrl;
    if (mods & dommod::kAlt) bits |= bindmod::kAlt;
    if (mods & dommod::kShift) bits |= bindmod::kShift;
    if (mods & dommod::kAltGraph) bits |= bindmod::kOther;
    return CommandForKey(code, bits, Bindings::Page);
}

}  // namespace zb
