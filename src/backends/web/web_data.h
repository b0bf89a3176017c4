// A data folder the person drops onto the page: its files, kept in memory for the next run
// (which reads them as --data DIR would). Names are checked as DOS names are (no absolute
// paths, drive letters, "." or ".." components); the folder is capped in files and bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zb {

constexpr size_t kMaxDroppedFiles = 4096;
constexpr size_t kMaxDroppedBytes = size_t{64} << 20;

using DataFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

class DroppedFolder {
  public:
    // Starts a new folder, forgetting what was added since the last Finish.
    void Begin();
    // Adds a file named by its path in the folder ("stuff/storm.pcx"); false (and nothing
    // kept) for a refused name or when the folder would pass its caps.
    bool Add(std::string_view path, const uint8_t* data, size_t size);
    // The folder is complete: Take returns it from now on.
    void Finish();
    // The completed folder, once; nullopt when none is waiting.
    std::optional<DataFiles> Take();
    bool Waiting() const { return finished_.has_value(); }

  private:
    DataFiles adding_;
    size_t bytes_ = 0;
    std::optional<DataFiles> finished_;
};

}  // namespace zb
