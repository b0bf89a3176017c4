#include "runtime/state_reset.h"

#include <vector>

namespace zb {

namespace {
// A function-local registry, so that registrations from other translation units' static
// initialisers always find it constructed.
std::vector<void (*)()>& Resets() {
    static std::vector<void (*)()> resets;
    return resets;
}
}  // namespace

StateReset::StateReset(void (*reset)()) {
    Resets().push_back(reset);
}

void ResetDemoState() {
    for (auto reset : Resets()) reset();
}

}  // namespace zb
