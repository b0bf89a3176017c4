// Window key presses become the BIOS words a PC keyboard with a layout driver stores: scan code
// from the physical key, character from the layout's text in CP866.
#include <gtest/gtest.h>

#include <vector>

#include "backends/sdl/sdl_keys.h"

namespace zb {
namespace {

struct KeyCase {
    const char* what;
    KeyPress press;
    char32_t text;  // the first character of the text the press produced; 0: none
    uint16_t word;
};

TEST(SdlKeys, PressesGiveBiosWords) {
    const KeyCase cases[] = {
        // Fixed words, whatever the layout.
        {"enter", {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE}, 0, 0x1C0D},
        {"ctrl+enter", {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL}, 0, 0x1C0A},
        {"keypad enter", {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE}, 0, 0x1C0D},
        {"esc", {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE}, 0, 0x011B},
        {"backspace", {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE}, 0, 0x0E08},
        {"ctrl+backspace", {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_RCTRL}, 0, 0x0E7F},
        {"tab", {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE}, 0, 0x0F09},
        {"shift+tab", {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT}, 0, 0x0F00},
        {"space", {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE}, U' ', 0x3920},
        // US layout: the character is the text.
        {"a", {SDL_SCANCODE_A, SDLK_a, KMOD_NONE}, U'a', 0x1E61},
        {"shift+a", {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT}, U'A', 0x1E41},
        {"caps a", {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS}, U'A', 0x1E41},
        {"1", {SDL_SCANCODE_1, SDLK_1, KMOD_NONE}, U'1', 0x0231},
        {"shift+1", {SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT}, U'!', 0x0221},
        {"shift+0", {SDL_SCANCODE_0, SDLK_0, KMOD_RSHIFT}, U')', 0x0B29},
        {"shift+/", {SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_LSHIFT}, U'?', 0x353F},
        {"`", {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_NONE}, U'`', 0x2960},
        {"\\", {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, KMOD_NONE}, U'\\', 0x2B5C},
        // French (AZERTY): the digit row gives symbols unshifted, digits with Shift (SDL names
        // these keys by their digits); the letter A sits on the key a US keyboard calls Q.
        {"fr &", {SDL_SCANCODE_1, SDLK_1, KMOD_NONE}, U'&', 0x0226},
        {"fr shift+& = 1", {SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT}, U'1', 0x0231},
        {"fr & named &", {SDL_SCANCODE_1, SDLK_AMPERSAND, KMOD_LSHIFT}, U'1', 0x0231},
        {"fr shift+é = 2", {SDL_SCANCODE_2, SDLK_2, KMOD_RSHIFT}, U'2', 0x0332},
        {"fr a", {SDL_SCANCODE_Q, SDLK_a, KMOD_NONE}, U'a', 0x1061},
        // Letters CP866 lacks store their scan code with character 0.
        {"fr é", {SDL_SCANCODE_2, SDLK_2, KMOD_NONE}, U'é', 0x0300},
        {"fr è", {SDL_SCANCODE_7, SDLK_7, KMOD_NONE}, U'è', 0x0800},
        {"fr ç", {SDL_SCANCODE_9, SDLK_9, KMOD_NONE}, U'ç', 0x0A00},
        {"fr à", {SDL_SCANCODE_0, SDLK_0, KMOD_NONE}, U'à', 0x0B00},
        {"fr é named é", {SDL_SCANCODE_2, 0xE9, KMOD_NONE}, U'é', 0x0300},
        {"de ä", {SDL_SCANCODE_APOSTROPHE, 0xE4, KMOD_NONE}, U'ä', 0x2800},
        {"de ö", {SDL_SCANCODE_SEMICOLON, 0xF6, KMOD_NONE}, U'ö', 0x2700},
        {"de Ü", {SDL_SCANCODE_LEFTBRACKET, 0xFC, KMOD_LSHIFT}, U'Ü', 0x1A00},
        {"de ß", {SDL_SCANCODE_MINUS, 0xDF, KMOD_NONE}, U'ß', 0x0C00},
        {"de z", {SDL_SCANCODE_Y, SDLK_z, KMOD_NONE}, U'z', 0x157A},
        {"greek α", {SDL_SCANCODE_A, 0x3B1, KMOD_NONE}, U'α', 0x1E00},
        // A dead key produces no text (SDL names it by no character, or by its accent).
        {"fr dead ^",
         {SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_UNKNOWN), KMOD_NONE},
         0,
         0x1A00},
        {"fr dead ^ named ^", {SDL_SCANCODE_LEFTBRACKET, SDLK_CARET, KMOD_NONE}, 0, 0x1A00},
        // Russian: Cyrillic in CP866.
        {"ru й", {SDL_SCANCODE_Q, 0x439, KMOD_NONE}, U'й', 0x10A9},
        {"ru Й", {SDL_SCANCODE_Q, 0x439, KMOD_LSHIFT}, U'Й', 0x1089},
        {"ru ё", {SDL_SCANCODE_GRAVE, 0x451, KMOD_NONE}, U'ё', 0x29F1},
        {"ru я", {SDL_SCANCODE_Z, 0x44F, KMOD_NONE}, U'я', 0x2CEF},
        // Ctrl: control codes of the layout's letter (the key's US letter when the layout's is
        // not Latin), Ctrl+2 the NUL word, Ctrl+6 RS; other Ctrl keys their scan code.
        {"ctrl+a", {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL}, 0, 0x1E01},
        {"ctrl+z", {SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL}, 0, 0x2C1A},
        {"fr ctrl+a", {SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL}, 0, 0x1001},
        {"ru ctrl+й", {SDL_SCANCODE_Q, 0x439, KMOD_LCTRL}, 0, 0x1011},
        {"ctrl+shift+c", {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT}, 0, 0x2E03},
        {"ctrl+2", {SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL}, 0, 0x0300},
        {"fr ctrl+2", {SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL}, U'é', 0x0300},
        {"ctrl+6", {SDL_SCANCODE_6, SDLK_6, KMOD_LCTRL}, 0, 0x071E},
        {"ctrl+[", {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL}, 0, 0x1A1B},
        {"ctrl+-", {SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LCTRL}, 0, 0x0C1F},
        {"ctrl+1", {SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL}, 0, 0x0200},
        // Alt: scan code only (the digit row has its own Alt codes); AltGr keeps the text.
        {"alt+a", {SDL_SCANCODE_A, SDLK_a, KMOD_LALT}, U'a', 0x1E00},
        {"right alt+a", {SDL_SCANCODE_A, SDLK_a, KMOD_RALT}, 0, 0x1E00},
        {"alt+1", {SDL_SCANCODE_1, SDLK_1, KMOD_LALT}, U'1', 0x7800},
        {"alt+=", {SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LALT}, 0, 0x8300},
        {"fr altgr+à = @", {SDL_SCANCODE_0, 0xE0, KMOD_RALT}, U'@', 0x0B40},
        {"fr altgr (mode) +à", {SDL_SCANCODE_0, 0xE0, KMOD_MODE}, U'@', 0x0B40},
        {"fr altgr as ctrl+alt", {SDL_SCANCODE_0, 0xE0, KMOD_LCTRL | KMOD_RALT}, U'@', 0x0B40},
        // Extended keys: character 0 and the scan code.
        {"f1", {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE}, 0, 0x3B00},
        {"f10", {SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE}, 0, 0x4400},
        {"f11", {SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE}, 0, 0x8500},
        {"f12", {SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE}, 0, 0x8600},
        {"up", {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE}, 0, 0x4800},
        {"down", {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE}, 0, 0x5000},
        {"left", {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE}, 0, 0x4B00},
        {"right", {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LSHIFT}, 0, 0x4D00},
        {"home", {SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE}, 0, 0x4700},
        {"end", {SDL_SCANCODE_END, SDLK_END, KMOD_NONE}, 0, 0x4F00},
        {"page up", {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE}, 0, 0x4900},
        {"page down", {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE}, 0, 0x5100},
        {"insert", {SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE}, 0, 0x5200},
        {"delete", {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE}, 0, 0x5300},
        // Keypad: digits with Num Lock (not with Shift), the cursor keys without.
        {"kp 1 num", {SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM}, U'1', 0x4F31},
        {"kp 5 num", {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM}, U'5', 0x4C35},
        {"kp 0 num", {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM}, U'0', 0x5230},
        {"kp . num", {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM}, U'.', 0x532E},
        {"kp 1", {SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NONE}, 0, 0x4F00},
        {"kp 8", {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE}, 0, 0x4800},
        {"kp 8 num+shift", {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT}, 0, 0x4800},
        {"kp 5", {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE}, 0, 0x4C00},
        {"kp -", {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NONE}, U'-', 0x4A2D},
        {"kp *", {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, KMOD_NUM}, U'*', 0x372A},
        // The ISO key left of Z.
        {"de <", {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, KMOD_NONE}, U'<', 0x563C},
    };
    for (const KeyCase& c : cases) {
        const auto word = BiosKeyWord(c.press, c.text);
        if (!word) {
            ADD_FAILURE() << c.what << ": stores nothing";
            continue;
        }
        EXPECT_EQ(*word, c.word) << c.what << ": " << std::hex << *word;
    }
}

TEST(SdlKeys, ModifierAndLockKeysAloneStoreNothing) {
    for (SDL_Scancode sc :
         {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL,
          SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_MODE,
          SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK}) {
        const KeyPress press{sc, SDL_SCANCODE_TO_KEYCODE(sc), KMOD_NONE};
        EXPECT_FALSE(BiosKeyWord(press, 0).has_value()) << SDL_GetScancodeName(sc);
    }
}

// The words stored for a run of window events.
struct Events {
    KeyPairing pairing;
    std::vector<uint16_t> words;
    Events& Down(SDL_Scancode sc, SDL_Keycode key, uint16_t mod = KMOD_NONE) {
        pairing.KeyDown(KeyPress{sc, key, mod}, words);
        return *this;
    }
    Events& Text(std::string_view utf8) {
        pairing.Text(utf8, words);
        return *this;
    }
    Events& End() {
        pairing.EndOfEvents(words);
        return *this;
    }
};

TEST(SdlKeys, EachPressStoresOneWordInPressOrder) {
    struct PairCase {
        const char* what;
        Events events;
        std::vector<uint16_t> words;
    };
    const KeyPress fr1{SDL_SCANCODE_1, SDLK_1, KMOD_NONE};
    PairCase cases[] = {
        {"fr digit row with and without shift, é, Ctrl+2 and an arrow in one pump",
         std::move(Events{}
                       .Down(fr1.scancode, fr1.key)
                       .Text("&")
                       .Down(fr1.scancode, fr1.key, KMOD_LSHIFT)
                       .Text("1")
                       .Down(SDL_SCANCODE_2, SDLK_2)
                       .Text("é")
                       .Down(SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL)
                       .Text("é")
                       .Down(SDL_SCANCODE_UP, SDLK_UP)
                       .End()),
         {0x0226, 0x0231, 0x0300, 0x0300, 0x4800}},
        {"a key-down without text is stored at the end of the pump",
         std::move(
             Events{}
                 .Down(SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_UNKNOWN))
                 .End()),
         {0x1A00}},
        {"text pairs with the key-down before it, across a pump's end only once",
         std::move(Events{}
                       .Down(SDL_SCANCODE_Q, 0x439)
                       .Text("й")
                       .End()
                       .Down(SDL_SCANCODE_W, 0x446)
                       .Text("ц")
                       .End()
                       .End()),
         {0x10A9, 0x11E6}},
        {"held key: every repeat is a press",
         std::move(Events{}
                       .Down(SDL_SCANCODE_A, SDLK_a)
                       .Text("a")
                       .Down(SDL_SCANCODE_A, SDLK_a)
                       .Text("a")
                       .End()
                       .Down(SDL_SCANCODE_A, SDLK_a)
                       .Text("a")
                       .End()),
         {0x1E61, 0x1E61, 0x1E61}},
        {"modifiers between presses store nothing",
         std::move(Events{}
                       .Down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)
                       .Down(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT)
                       .Text("A")
                       .Down(SDL_SCANCODE_RCTRL, SDLK_RCTRL)
                       .End()),
         {0x1E41}},
        {"text of several characters: the rest with scan code 0, the last (not in CP866) as "
         "character 0",
         std::move(Events{}.Down(SDL_SCANCODE_LEFTBRACKET, SDLK_CARET).Text("^qé").End()),
         {0x1A5E, 0x0071, 0x0000}},
        {"text with no key-down (an input method) stores its characters with scan code 0",
         std::move(Events{}.Text("жé").End()),
         {0x00A6, 0x0000}},
        {"a tool types é on a layout without it: text alone, one key a character",
         std::move(Events{}.Text("é").End().Text("é").End().Text("é").End()),
         {0x0000, 0x0000, 0x0000}},
        {"text alone after a key-down that had its own text",
         std::move(Events{}.Down(SDL_SCANCODE_5, SDLK_5).Text("5").Text("é").End()),
         {0x0635, 0x0000}},
        {"broken UTF-8 stores the press with character 0 and nothing else",
         std::move(Events{}.Down(SDL_SCANCODE_A, SDLK_a).Text("\xFF\xD0").Text("\xE2\x82").End()),
         {0x1E00}},
    };
    for (PairCase& c : cases) EXPECT_EQ(c.events.words, c.words) << c.what;
}

TEST(SdlKeys, AltEnterTogglesFullscreen) {
    EXPECT_TRUE(IsFullscreenToggle(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(IsFullscreenToggle(SDLK_KP_ENTER, KMOD_RALT));
    EXPECT_FALSE(IsFullscreenToggle(SDLK_RETURN, KMOD_NONE));
    EXPECT_FALSE(IsFullscreenToggle(SDLK_a, KMOD_LALT));
}

}  // namespace
}  // namespace zb
