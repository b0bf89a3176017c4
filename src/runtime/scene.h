// A scene of the show as the trace sees it.
#pragma once

namespace zb {

// Runs `scene` between "scene-begin NAME" and "scene-end NAME" trace lines; the end line is
// written also when the scene ends the program.
void RunScene(const char* name, void (*scene)());

}  // namespace zb
