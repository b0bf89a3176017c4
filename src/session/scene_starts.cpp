#include "session/scene_starts.h"

namespace zb {

void SceneStarts::Begins(std::string_view name, uint64_t retraces) {
    // The first scene starts with the run itself (its menus are answered again); any other
    // with the first retrace wait after it begins.
    const uint64_t first = starts_.empty() ? 0 : retraces + 1;
    starts_.push_back({std::string(name), first});
}

uint64_t SceneStarts::Target(uint64_t now, uint64_t grace) const {
    // The latest start not after `now`; when that is too recent, the latest one before it
    // (scenes that start at the same retrace are one point).
    size_t i = starts_.size();
    while (i > 0 && starts_[i - 1].retrace > now) --i;
    if (i == 0) return 0;
    const uint64_t start = starts_[i - 1].retrace;
    if (now - start >= grace) return start;
    while (i > 0 && starts_[i - 1].retrace >= start) --i;
    return i == 0 ? start : starts_[i - 1].retrace;
}

std::string SceneStarts::NameAt(uint64_t retrace) const {
    for (auto it = starts_.rbegin(); it != starts_.rend(); ++it) {
        if (it->retrace == retrace) return it->name;
    }
    return {};
}

}  // namespace zb
