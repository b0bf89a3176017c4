#include "backends/sdl/sdl_rewind.h"

namespace zb {

void SceneStarts::Begins(std::string_view name, uint64_t retraces) {
    // A scene that begins before any retrace wait starts with the run itself: the menus and the
    // title before the first wait are played again from the beginning.
    const uint64_t first = retraces == 0 ? 0 : retraces + 1;
    starts_.push_back({std::string(name), first});
}

uint64_t SceneStarts::Target(uint64_t now, uint64_t grace) const {
    // The latest start not after `now`, then one further back while it is too recent.
    size_t i = starts_.size();
    while (i > 0 && starts_[i - 1].retrace > now) --i;
    if (i == 0) return 0;
    --i;
    if (now - starts_[i].retrace < grace && i > 0) --i;
    return starts_[i].retrace;
}

std::string SceneStarts::NameAt(uint64_t retrace) const {
    for (auto it = starts_.rbegin(); it != starts_.rend(); ++it) {
        if (it->retrace == retrace) return it->name;
    }
    return {};
}

}  // namespace zb
