#include "runtime/show_state.h"

#include "runtime/state_reset.h"

namespace zb {

ShowState gShow;

namespace {
const StateReset kReset([] { gShow = ShowState{}; });
}

}  // namespace zb
