/*
 * Collects a dropped folder in a staging list; Finish moves it whole into the slot that Take
 * empties.
 */
#include "backends/web/web_data.h"

#include "platform/datadir.h"

namespace zb {

void DroppedFolder::Begin() {
    adding_.clear();
    bytes_ = 0;
}

bool DroppedFolder::Add(std::string_view path, const uint8_t* data, size_t size) {
    const auto parts = SplitDosName(path);
    if (!parts || (size > 0 && !data)) return false;
    // Subtracting cannot wrap, since bytes_ never passes the cap; bytes_ + size could.
    if (adding_.size() >= kMaxDroppedFiles || size > kMaxDroppedBytes - bytes_) return false;
    std::string name;
    for (const std::string& p : *parts) name += (name.empty() ? "" : "/") + p;
    adding_.emplace_back(std::move(name), std::vector<uint8_t>(data, data + size));
    bytes_ += size;
    return true;
}

void DroppedFolder::Finish() {
    finished_ = std::move(adding_);
    Begin();
}

std::optional<DataFiles> DroppedFolder::Take() {
    std::optional<DataFiles> files = std::move(finished_);
    // A moved-from optional still has a value, so without this Waiting would stay true.
    finished_.reset();
    return files;
}

}  // namespace zb
