// Which scene the show is in, for the host (a window names it in its title). RunScene reports
// every scene it enters and leaves; scenes may nest.
#pragma once
#include <string_view>

namespace zb {

void SceneChanged(std::string_view name, bool begins);

}  // namespace zb
