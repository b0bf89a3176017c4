// Browser key presses become the BIOS words a PC keyboard with a layout driver stores: scan
// code from KeyboardEvent.code, character from KeyboardEvent.key in CP866, by the same rules
// as the window's.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "backends/web/web_keys.h"

namespace zb {
namespace {

using namespace dommod;

struct DomCase {
    const char* code;
    const char* key;
    uint16_t mods;
    std::optional<uint16_t> word;
};

TEST(WebKeys, KeyboardEventsGiveBiosWords) {
    const DomCase cases[] = {
        // Fixed words: KeyboardEvent.key names the key, it types no character.
        {"Enter", "Enter", 0, 0x1C0D},
        {"NumpadEnter", "Enter", kCtrl, 0x1C0A},
        {"Escape", "Escape", 0, 0x011B},
        {"Backspace", "Backspace", 0, 0x0E08},
        {"Tab", "Tab", kShift, 0x0F00},
        {"Space", " ", 0, 0x3920},
        {"ArrowUp", "ArrowUp", 0, 0x4800},
        {"F1", "F1", 0, 0x3B00},
        {"F10", "F10", 0, 0x4400},
        {"Delete", "Delete", 0, 0x5300},
        // The keypad: digits with Num Lock, the cursor word without.
        {"Numpad7", "7", kNumLock, 0x4737},
        {"Numpad7", "Home", 0, 0x4700},
        {"NumpadDecimal", ",", kNumLock, 0x532E},
        {"NumpadMultiply", "*", 0, 0x372A},
        // The character is the layout's, the scan code the physical key's.
        {"KeyA", "a", 0, 0x1E61},
        {"KeyA", "A", kShift, 0x1E41},
        {"KeyQ", "a", 0, 0x1061},  // AZERTY
        {"Digit1", "&", 0, 0x0226},
        {"Digit0", ")", kShift, 0x0B29},
        {"Backquote", "`", 0, 0x2960},
        {"IntlBackslash", "<", 0, 0x563C},
        {"KeyQ", "й", 0, 0x10A9},    // Russian, in CP866
        {"Digit2", "é", 0, 0x0300},  // not in CP866: character 0
        {"BracketLeft", "Dead", 0, 0x1A00},
        // Ctrl gives control codes of the layout's letter (the US letter for a Cyrillic one).
        {"KeyA", "a", kCtrl, 0x1E01},
        {"KeyC", "C", kCtrl | kShift, 0x2E03},
        {"KeyQ", "a", kCtrl, 0x1001},
        {"KeyQ", "й", kCtrl, 0x1011},
        {"Digit6", "6", kCtrl, 0x071E},
        {"Digit2", "2", kCtrl, 0x0300},
        // Alt gives the scan code alone; AltGr (also reported as Ctrl+Alt) types the layout's
        // third character.
        {"KeyX", "x", kAlt, 0x2D00},
        {"Digit1", "1", kAlt, 0x7800},
        {"KeyE", "€", kAltGraph | kCtrl | kAlt, 0x1200},
        {"KeyQ", "@", kAltGraph | kCtrl | kAlt, 0x1040},
        // Modifiers and locks alone store nothing; an unknown key stores its character only.
        {"ShiftLeft", "Shift", kShift, std::nullopt},
        {"AltRight", "AltGraph", kAltGraph, std::nullopt},
        {"CapsLock", "CapsLock", 0, std::nullopt},
        {"MetaLeft", "Meta", 0, std::nullopt},
        {"Lang1", "ф", 0, 0x00E4},
        {"Lang2", "Unidentified", 0, std::nullopt},
        {"", "", 0, std::nullopt},
    };
    for (const DomCase& c : cases) {
        EXPECT_EQ(DomKeyWord(c.code, c.key, c.mods), c.word)
            << "code " << c.code << " key " << c.key << " mods " << c.mods;
    }
}

TEST(WebKeys, PageCommandsAreTheSharedBindingsAndChordsTheBrowserDoesNotOwn) {
    using C = std::optional<Command>;
    const std::tuple<const char*, uint16_t, C> cases[] = {
        {"F2", kCtrl, Command::Pause},
        {"F2", kCtrl | kRepeat | kNumLock, Command::Pause},
        {"Pause", 0, Command::Pause},
        {"Pause", kShift | kAlt, Command::Pause},
        {"F3", kCtrl, Command::Step},
        {"KeyN", kAlt | kShift, Command::NextScene},
        {"KeyR", kAlt | kShift, Command::SceneStart},
        {"F2", 0, std::nullopt},  // the show's own F2
        {"F3", kShift, std::nullopt},
        {"F2", kCtrl | kShift, std::nullopt},
        {"F3", kCtrl | kAlt, std::nullopt},
        {"F2", kCtrl | kAltGraph, std::nullopt},
        {"F4", kCtrl, std::nullopt},  // the browser closes the tab with it
        {"F5", kCtrl, std::nullopt},
        {"F5", 0, std::nullopt},
        {"KeyP", kCtrl, std::nullopt},
        {"KeyN", kAlt | kShift | kAltGraph, std::nullopt},
    };
    for (const auto& [code, mods, chord] : cases) {
        EXPECT_EQ(DomCommand(code, mods), chord) << code << " mods " << mods;
    }
    // A held key's repeat types as the press does.
    EXPECT_EQ(DomKeyWord("KeyA", "a", kRepeat), 0x1E61);
}

// The browser keeps its own keys (the page neither takes them nor stops them); the show's keys
// and the page's commands are not among them.
TEST(WebKeys, BrowserKeysAreLeftToTheBrowser) {
    const std::tuple<const char*, uint16_t, bool> cases[] = {
        {"F5", 0, true},  // reload
        {"F5", kCtrl, true},
        {"F5", kShift, true},
        {"F4", kCtrl, true},  // close the tab
        {"F4", kAlt, true},   // close the window
        {"KeyW", kCtrl, true},
        {"KeyW", kCtrl | kShift, true},
        {"KeyT", kCtrl, true},
        {"KeyT", kCtrl | kShift, true},
        {"KeyR", kCtrl, true},
        {"KeyN", kCtrl, true},
        {"KeyL", kCtrl, true},
        {"KeyI", kCtrl | kShift, true},  // developer tools
        {"F11", 0, true},                // fullscreen
        {"F12", 0, true},                // developer tools
        {"F6", 0, true},                 // the address bar
        {"Tab", 0, true},                // focus moves to the toolbar
        {"Tab", kCtrl, true},            // the next tab
        {"Tab", kCtrl | kShift, true},
        {"PageDown", kCtrl, true},
        {"Digit1", kCtrl, true},  // the first tab
        {"Digit0", kCtrl, true},  // zoom
        {"Equal", kCtrl, true},
        {"Minus", kCtrl, true},
        {"ArrowLeft", kAlt, true},  // history
        {"KeyD", kAlt, true},
        // The show's keys and the page's own.
        {"Digit1", 0, false},
        {"KeyX", 0, false},
        {"Space", 0, false},
        {"Enter", 0, false},
        {"Escape", 0, false},
        {"F1", 0, false},
        {"F4", 0, false},
        {"F4", kShift, false},
        {"ArrowLeft", 0, false},
        {"KeyW", 0, false},
        {"KeyW", kAlt | kShift, false},
        {"KeyR", kCtrl | kAlt, false},  // AltGr on some systems
        {"KeyW", kCtrl | kAltGraph, false},
        {"ArrowUp", kAlt | kShift, false},
        {"Tab", kAlt, false},
        {"Digit0", kCtrl | kShift, true},
    };
    for (const auto& [code, mods, owned] : cases) {
        EXPECT_EQ(BrowserOwnsKey(code, mods), owned) << code << " mods " << mods;
    }
    // No binding the page takes for a command is one of the browser's.
    for (const CommandInfo& info : Commands()) {
        for (const KeyBinding* b : {&info.shared, &info.extra, &info.window}) {
            if (b->code.empty() || (b == &info.window && !info.page_takes_window)) continue;
            uint16_t mods = 0;
            if (b->mods != bindmod::kAny) {
                if (b->mods & bindmod::kCtrl) mods |= kCtrl;
                if (b->mods & bindmod::kAlt) mods |= kAlt;
                if (b->mods & bindmod::kShift) mods |= kShift;
            }
            EXPECT_FALSE(BrowserOwnsKey(b->code, mods)) << info.name << " " << BindingName(*b);
        }
    }
}

TEST(WebKeys, CodesNameTheirUsbUsages) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"KeyA", 0x04},  {"KeyZ", 0x1D},        {"Digit1", 0x1E}, {"Digit0", 0x27},
        {"Enter", 0x28}, {"NumpadEnter", 0x58}, {"IntlRo", 0x87}, {"Keya", 0},
        {"Key", 0},      {"Digit", 0},          {"KeyAB", 0},     {"Numpad", 0},
    };
    for (const auto& [code, usage] : cases) EXPECT_EQ(DomCodeUsage(code), usage) << code;
}

}  // namespace
}  // namespace zb
