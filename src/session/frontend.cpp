#include "session/frontend.h"

namespace zb {

std::string StatusTitle(const ShowStatus& s) {
    static constexpr const char* kSeparator = " - ";
    std::string title = "zembrola";
    if (!s.scene.empty()) title += kSeparator + s.scene;
    if (s.muted) title += std::string(kSeparator) + "muted";
    if (s.paused) title += std::string(kSeparator) + "paused";
    if (!s.note.empty()) title += kSeparator + s.note;
    return title;
}

}  // namespace zb
