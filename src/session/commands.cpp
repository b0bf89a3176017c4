#include "session/commands.h"

#include <array>
#include <string>

namespace zb {

namespace {

using namespace bindmod;
constexpr uint8_t kAltShift = kAlt | kShift;

constexpr std::array<CommandInfo, 13> kCommands = {{
    {Command::Pause,
     "pause",
     "pause and resume: picture, retraces and music stand still",
     {"F2", kCtrl},
     {"KeyP", kAltShift},
     {"Pause", kAny},
     true,
     false},
    {Command::Step,
     "step",
     "on to the next retrace, then paused (silent)",
     {"F3", kCtrl},
     {"KeyS", kAltShift},
     {},
     true,
     true},
    {Command::SceneStart,
     "scene-start",
     "back to the start of the scene (within 1 s of its start: the scene before); the "
     "keys so far are replayed at full speed, the music follows in step",
     {"F4", kCtrl},
     {"KeyR", kAltShift},
     {},
     false,
     false},
    {Command::NextScene,
     "next-scene",
     "on to the start of the next scene at full speed, unseen, as the show would get "
     "there (no key is pressed)",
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
     "a screenshot into the pictures folder (--screenshot-dir)",
     {"F12", kAny},
     {"KeyC", kAltShift},
     {},
     false,
     false},
    {Command::Mute,
     "mute",
     "mute and unmute (the music goes on)",
     {"F8", kCtrl},
     {"KeyM", kAltShift},
     {},
     false,
     false},
    {Command::VolumeUp,
     "volume-up",
     "louder (what is heard; a WAV file keeps the mix)",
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
     "the information overlay on and off (retrace, time, scene, music order and row, "
     "DAC colours; the CRTC Offset of every row in the logo scene); never in dumps, "
     "screenshots or recordings",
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
     "write the run so far: to the --save-run file, else to zembrola-DATE-TIME.run in "
     "the current directory",
     {"F7", kCtrl},
     {"KeyW", kAltShift},
     {},
     false,
     false},
    {Command::Quit,
     "quit",
     "quit at once (as closing the window)",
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

std::string BindingName(const KeyBinding& b) {
    if (b.code.empty()) return "";
    std::string name;
    if (b.mods != kAny) {
        if (b.mods & kCtrl) name += "Ctrl+";
        if (b.mods & kAlt) name += "Alt+";
        if (b.mods & kShift) name += "Shift+";
    }
    std::string_view key = b.code;
    if (key.starts_with("Key")) key.remove_prefix(3);
    if (key.starts_with("Arrow")) key.remove_prefix(5);
    if (key == "NumpadEnter") key = "keypad Enter";
    return name + std::string(key);
}

std::string CommandKeysHelp() {
    constexpr size_t kWidth = 78, kIndent = 6;
    std::string text;
    for (const CommandInfo& info : kCommands) {
        std::string keys;
        for (const KeyBinding* b : {&info.window, &info.extra, &info.shared}) {
            const std::string name = BindingName(*b);
            if (name.empty()) continue;
            keys += (keys.empty() ? "" : ", ") + name;
        }
        text += "  " + keys + "\n";
        // The description, word-wrapped under the keys.
        std::string line(kIndent, ' ');
        std::string_view words = info.label;
        while (!words.empty()) {
            const size_t space = words.find(' ');
            const std::string_view word = words.substr(0, space);
            if (line.size() > kIndent && line.size() + 1 + word.size() > kWidth) {
                text += line + "\n";
                line.assign(kIndent, ' ');
            }
            if (line.size() > kIndent) line += ' ';
            line += word;
            words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
        }
        text += line + "\n";
    }
    return text;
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
