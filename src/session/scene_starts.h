// Where the window's rewind chord goes: the start of the scene playing, or of the one before
// it when the current one began less than a second ago (as a player's "previous track"). A
// scene's start is the first retrace wait after it begins; the first scene of a run (the sound
// menus) starts at 0, the very start of the run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

class SceneStarts {
  public:
    // A scene began while `retraces` WaitRetrace calls had been made. A run starts with an
    // empty list (Clear); a restart fills it again as it replays the scenes before its start.
    void Begins(std::string_view name, uint64_t retraces);
    // The start point to jump back to from retrace `now`: the latest scene start at or before
    // `now`, or the latest earlier one when `now` is less than `grace` retraces past it.
    uint64_t Target(uint64_t now, uint64_t grace) const;
    // The name of the innermost scene that starts at `retrace` (the last begun; "" for none).
    std::string NameAt(uint64_t retrace) const;
    void Clear() { starts_.clear(); }

  private:
    struct Start {
        std::string name;
        uint64_t retrace;  // first retrace of the scene (0: before any retrace wait)
    };
    std::vector<Start> starts_;
};

}  // namespace zb
