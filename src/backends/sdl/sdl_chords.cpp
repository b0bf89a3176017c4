#include "backends/sdl/sdl_chords.h"

#include <array>

namespace zb {

namespace {
constexpr std::array<std::string_view, 26> kLetters = {
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI",
    "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR",
    "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
constexpr std::array<std::string_view, 12> kFunctionKeys = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                            "F7", "F8", "F9", "F10", "F11", "F12"};
}  // namespace

std::string_view KeyCodeName(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return kLetters[key - SDL_SCANCODE_A];
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F12) {
        return kFunctionKeys[key - SDL_SCANCODE_F1];
    }
    switch (key) {
        case SDL_SCANCODE_RETURN:
            return "Enter";
        case SDL_SCANCODE_KP_ENTER:
            return "NumpadEnter";
        case SDL_SCANCODE_PAUSE:
            return "Pause";
        case SDL_SCANCODE_UP:
            return "ArrowUp";
        case SDL_SCANCODE_DOWN:
            return "ArrowDown";
        default:
            return "";
    }
}

uint8_t BindingMods(uint16_t mod) {
    uint8_t bits = 0;
    if (mod & KMOD_CTRL) bits |= bindmod::kCtrl;
    if (mod & KMOD_ALT) bits |= bindmod::kAlt;
    if (mod & KMOD_SHIFT) bits |= bindmod::kShift;
    if (mod & (KMOD_GUI | KMOD_MODE)) bits |= bindmod::kOther;
    return bits;
}

std::optional<Command> CommandFor(SDL_Scancode key, uint16_t mod) {
    const std::string_view code = KeyCodeName(key);
    if (code.empty()) return std::nullopt;
    return CommandForKey(code, BindingMods(mod), Bindings::Window);
}

}  // namespace zb
