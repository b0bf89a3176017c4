#include "runtime/scene.h"

#include "platform/trace.h"

namespace zb {

void RunScene(const char* name, void (*scene)()) {
    TraceEvent("scene-begin", name);
    try {
        scene();
    } catch (...) {
        // A scene the program leaves early (sound failure, interrupt, run-time error) still ends.
        TraceEvent("scene-end", name);
        throw;
    }
    TraceEvent("scene-end", name);
}

}  // namespace zb
