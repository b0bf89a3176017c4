/*
 * Passes scene changes on to the machine's host, if there is one.
 */
#include "platform/scene_hook.h"

#include "platform/machine.h"

namespace zb {

void SceneChanged(std::string_view name, bool begins) {
    if (Host* host = pc().host) host->SceneChanged(name, begins);
}

}  // namespace zb
