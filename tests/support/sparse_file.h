// Huge files that cost no disk space: the given bytes at the start, then a hole up to the size.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zb::test {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// Writes `head` to `path` and extends the file to `size` bytes (at least head.size()) without
// writing the rest; false when the file system refuses.
bool WriteSparseFile(const std::filesystem::path& path, const std::vector<uint8_t>& head,
                     uint64_t size);

// A fresh temporary folder for `tag` (as TempDir), removed with everything in it when the
// object goes.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace zb::test
