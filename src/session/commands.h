// The controls of a run, as named commands: every front end maps its keys, buttons or touches
// to these, and the session carries them out, so the window and the page offer the same set.
// One table holds each command's name, what it does and its key bindings: a chord that the
// window takes (Ctrl with a function key, as the window has always had) and a second one that
// the page and the window both take (for desktops and browsers that own Ctrl+F1..F5: Alt+Shift
// with a letter). Keys are named as KeyboardEvent.code names them (the physical key).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zb {

enum class Command {
    Pause,          // pause and resume
    Step,           // one retrace forward, then paused
    SceneStart,     // back to the start of the scene (within a second of it: the one before)
    NextScene,      // on to the start of the next scene, as the show would get there
    PreviousScene,  // back to the start of the scene before
    Screenshot,
    Mute,
    VolumeUp,
    VolumeDown,
    Overlay,     // the information overlay on and off
    Fullscreen,  // fullscreen on and off
    SaveRun,     // write the run so far (--save-run's file, or one named for the time)
    Quit,
};

// Modifier bits of a binding and of a key press.
namespace bindmod {
constexpr uint8_t kCtrl = 1 << 0;
constexpr uint8_t kAlt = 1 << 1;
constexpr uint8_t kShift = 1 << 2;
constexpr uint8_t kAny = 1 << 3;    // in a binding: whatever modifiers are held
constexpr uint8_t kOther = 1 << 4;  // in a press: another modifier (GUI, AltGr)
}  // namespace bindmod

struct KeyBinding {
    std::string_view code;  // KeyboardEvent.code: "F2", "KeyP", "Enter", "Pause"; "" for none
    uint8_t mods = 0;       // exactly these modifiers, or bindmod::kAny
};

struct CommandInfo {
    Command command;
    std::string_view name;   // "pause", "next-scene": for the page's buttons and messages
    std::string_view label;  // what it does, for help texts and buttons
    KeyBinding window;       // the window's chord ({} for none)
    KeyBinding shared;       // the second binding, on the page and in the window
    KeyBinding extra;        // another key for the same command ({} for none)
    bool page_takes_window;  // the browser owns nothing of the window's chord: the page takes it
    bool repeats;            // held down, it goes on (the step); others act once a press
};

std::span<const CommandInfo> Commands();
const CommandInfo& InfoOf(Command command);
std::optional<Command> CommandNamed(std::string_view name);

// Which front end asks: the window takes every binding, the page the shared and extra ones and
// the window's chords that the browser does not own (page_takes_window).
enum class Bindings { Window, Page };
// The command a key press starts, or nullopt for a key that goes to the show.
std::optional<Command> CommandForKey(std::string_view code, uint8_t mods, Bindings where);

// How a binding is written in help texts: "Ctrl+F2", "Alt+Shift+P", "Pause" ("" for none).
std::string BindingName(const KeyBinding& binding);
// Every command with its keys (the window's chord, then the second binding) and what it does,
// as --help lists them.
std::string CommandKeysHelp();

// A command as a front end reports it: `repeat` for a key held down (auto-repeat).
struct CommandPress {
    Command command;
    bool repeat = false;
};

}  // namespace zb
