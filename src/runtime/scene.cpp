#include "runtime/scene.h"

#include "platform/scene_hook.h"
#include "platform/trace.h"

namespace zb {

void RunScene(const char* name, void (*scene)()) {
    TraceEvent("scene-begin", name);
    SceneChanged(name, true);
    try {
        scene();
    } catch (...) {
        // A scene the program leaves early (sound failure, interrupt, run-time error) still ends.
        TraceEvent("scene-end", name);
        SceneChanged(name, false);
        throw;
    }
    TraceEvent("scene-end", name);
    SceneChanged(name, false);
}

}  // namespace zb
