#include "runtime/scene.h"

#include "platform/trace.h"

namespace zb {

void RunScene(const char* name, void (*scene)()) {
    TraceEvent("scene-begin", name);
    scene();
    TraceEvent("scene-end", name);
}

}  // namespace zb
