// Window key presses become the BIOS words a US keyboard stores.
#include <gtest/gtest.h>

#include "backends/sdl/sdl_keys.h"

namespace zb {
namespace {

struct KeyCase {
    SDL_Keycode key;
    uint16_t mod;
    uint16_t word;
};

TEST(SdlKeys, PressesGiveBiosWords) {
    const KeyCase cases[] = {
        {SDLK_RETURN, KMOD_NONE, 0x1C0D},
        {SDLK_KP_ENTER, KMOD_NONE, 0x1C0D},
        {SDLK_ESCAPE, KMOD_NONE, 0x011B},
        {SDLK_BACKSPACE, KMOD_NONE, 0x0E08},
        {SDLK_TAB, KMOD_NONE, 0x0F09},
        {SDLK_TAB, KMOD_LSHIFT, 0x0F00},
        {SDLK_SPACE, KMOD_NONE, 0x3920},
        {SDLK_a, KMOD_NONE, 0x1E61},
        {SDLK_a, KMOD_LSHIFT, 0x1E41},
        {SDLK_a, KMOD_CAPS, 0x1E41},
        {SDLK_a, KMOD_CAPS | KMOD_RSHIFT, 0x1E61},
        {SDLK_a, KMOD_LCTRL, 0x1E01},
        {SDLK_a, KMOD_LALT, 0x1E00},
        {SDLK_z, KMOD_NONE, 0x2C7A},
        {SDLK_1, KMOD_NONE, 0x0231},
        {SDLK_1, KMOD_LSHIFT, 0x0221},
        {SDLK_1, KMOD_CAPS, 0x0231},
        {SDLK_6, KMOD_NONE, 0x0736},
        {SDLK_0, KMOD_RSHIFT, 0x0B29},
        {SDLK_MINUS, KMOD_LSHIFT, 0x0C5F},
        {SDLK_SLASH, KMOD_LSHIFT, 0x353F},
        {SDLK_QUOTE, KMOD_LSHIFT, 0x2822},
        {SDLK_BACKQUOTE, KMOD_NONE, 0x2960},
        {SDLK_BACKSLASH, KMOD_NONE, 0x2B5C},
        {SDLK_LEFTBRACKET, KMOD_LCTRL, 0x1A1B},
        {SDLK_F1, KMOD_NONE, 0x3B00},
        {SDLK_F10, KMOD_NONE, 0x4400},
        {SDLK_F11, KMOD_NONE, 0x8500},
        {SDLK_F12, KMOD_NONE, 0x8600},
        {SDLK_UP, KMOD_NONE, 0x4800},
        {SDLK_DOWN, KMOD_NONE, 0x5000},
        {SDLK_LEFT, KMOD_NONE, 0x4B00},
        {SDLK_RIGHT, KMOD_NONE, 0x4D00},
        {SDLK_HOME, KMOD_NONE, 0x4700},
        {SDLK_END, KMOD_NONE, 0x4F00},
        {SDLK_PAGEUP, KMOD_NONE, 0x4900},
        {SDLK_PAGEDOWN, KMOD_NONE, 0x5100},
        {SDLK_INSERT, KMOD_NONE, 0x5200},
        {SDLK_DELETE, KMOD_NONE, 0x5300},
        {SDLK_KP_1, KMOD_NUM, 0x4F31},
        {SDLK_KP_5, KMOD_NUM, 0x4C35},
        {SDLK_KP_0, KMOD_NUM, 0x5230},
        {SDLK_KP_8, KMOD_NONE, 0x4800},
        {SDLK_KP_MINUS, KMOD_NONE, 0x4A2D},
    };
    for (const KeyCase& c : cases) {
        const auto word = BiosKeyWord(c.key, c.mod);
        ASSERT_TRUE(word.has_value()) << SDL_GetKeyName(c.key) << " mod " << c.mod;
        EXPECT_EQ(*word, c.word) << SDL_GetKeyName(c.key) << " mod " << std::hex << c.mod;
    }
}

TEST(SdlKeys, KeysThatStoreNothing) {
    for (SDL_Keycode key : {SDLK_LSHIFT, SDLK_RCTRL, SDLK_LALT, SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR,
                            SDLK_LGUI, SDLK_KP_5}) {
        EXPECT_FALSE(BiosKeyWord(key, KMOD_NONE).has_value()) << SDL_GetKeyName(key);
    }
}

TEST(SdlKeys, AltEnterTogglesFullscreen) {
    EXPECT_TRUE(IsFullscreenToggle(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(IsFullscreenToggle(SDLK_KP_ENTER, KMOD_RALT));
    EXPECT_FALSE(IsFullscreenToggle(SDLK_RETURN, KMOD_NONE));
    EXPECT_FALSE(IsFullscreenToggle(SDLK_a, KMOD_LALT));
}

}  // namespace
}  // namespace zb
