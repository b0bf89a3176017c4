// Program-wide demo state and its reset; the trace lines around every scene.
#include <vector>

#include "driver/show.h"
#include "platform/trace.h"

namespace zb {

ShowState gShow;

namespace {
std::vector<void (*)()>& Resets() {
    static std::vector<void (*)()> resets;
    return resets;
}
}  // namespace

StateReset::StateReset(void (*reset)()) {
    Resets().push_back(reset);
}

void ResetDemoState() {
    gShow = ShowState{};
    for (auto reset : Resets()) reset();
}

void RunScene(const char* name, void (*scene)()) {
    TraceEvent("scene-begin", name);
    scene();
    TraceEvent("scene-end", name);
}

}  // namespace zb
