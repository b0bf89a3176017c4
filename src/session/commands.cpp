#include "session/commands.h"

#include <array>

namespace zb {

namespace {

using namespace bindmod;
constexpr uint8_t kAltShift = kAlt | kShift;

constexpr std::array<CommandInfo, 13> kCommands = {{
    {Command::Pause,
     "pause",
     "pause and resume",
     {"F2", kCtrl},
     {"KeyP", kAltShift},
     {"Pause", kAny},
     true,
     false},
    {Command::Step,
     "step",
     "one retrace forward, then paused",
     {"F3", kCtrl},
     {"KeyS", kAltShift},
     {},
     true,
     true},
    {Command::SceneStart,
     "scene-start",
     "back to the start of the scene (within a second of it: the scene before)",
     {"F4", kCtrl},
     {"KeyR", kAltShift},
     {},
     false,
     false},
    {Command::NextScene,
     "next-scene",
     "on to the start of the next scene",
     {"F5", kCtrl},
     {"KeyN", kAltShift},
     {},
     false,
     false},
    {Command::PreviousScene,
     "previous-scene",
     "back to the start of the scene before",
     {"F6", kCtrl},
     {"KeyB", kAltShift},
     {},
     false,
     false},
    {Command::Screenshot,
     "screenshot",
     "save the picture on screen",
     {"F12", kAny},
     {"KeyC", kAltShift},
     {},
     false,
     false},
    {Command::Mute,
     "mute",
     "mute and unmute",
     {"F8", kCtrl},
     {"KeyM", kAltShift},
     {},
     false,
     false},
    {Command::VolumeUp,
     "volume-up",
     "louder",
     {"F11", kCtrl},
     {"ArrowUp", kAltShift},
     {},
     false,
     true},
    {Command::VolumeDown,
     "volume-down",
     "softer",
     {"F10", kCtrl},
     {"ArrowDown", kAltShift},
     {},
     false,
     true},
    {Command::Overlay,
     "overlay",
     "the information overlay on and off",
     {"F1", kCtrl},
     {"KeyO", kAltShift},
     {},
     false,
     false},
    {Command::Fullscreen,
     "fullscreen",
     "fullscreen on and off",
     {"Enter", kAlt},
     {"KeyF", kAltShift},
     {"NumpadEnter", kAlt},
     false,
     false},
    {Command::SaveRun,
     "save-run",
     "write the run so far to a file",
     {"F7", kCtrl},
     {"KeyW", kAltShift},
     {},
     false,
     false},
    {Command::Quit,
     "quit",
     "end the show at once",
     {"F9", kCtrl},
     {"KeyQ", kAltShift},
     {},
     false,
     false},
}};

bool Matches(const KeyBinding& b, std::string_view code, uint8_t mods) {
    if (b.code.empty() || b.code != code) return false;
    return b.mods == kAny || b.mods == (mods & (kCtrl | kAlt | kShift | kOther));
}

}  // namespace

std::span<const CommandInfo> Commands() {
    return kCommands;
}

const CommandInfo& InfoOf(Command command) {
    for (const CommandInfo& info : kCommands) {
        if (info.command == command) return info;
    }
    return kCommands.front();  // every command is in the table (a test walks it)
}

std::optional<Command> CommandNamed(std::string_view name) {
    for (const CommandInfo& info : kCommands) {
        if (info.name == name) return info.command;
    }
    return std::nullopt;
}

std::optional<Command> CommandForKey(std::string_view code, uint8_t mods, Bindings where) {
    for (const CommandInfo& info : kCommands) {
        const bool window = where == Bindings::Window || info.page_takes_window;
        if ((window && Matches(info.window, code, mods)) || Matches(info.shared, code, mods) ||
            Matches(info.extra, code, mods)) {
            return info.command;
        }
    }
    return std::nullopt;
}

}  // namespace zb
