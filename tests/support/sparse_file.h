// Huge files that cost no disk space: the given bytes at the start, then a hole up to the size.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace zb::test {

constexpr uint64_t kGiB = uint64_t{1} << 30;

// Writes `head` to `path` and extends the file to `size` bytes (at least head.size()) without
// writing the rest; false when the file system refuses.
bool WriteSparseFile(const std::filesystem::path& path, const std::vector<uint8_t>& head,
                     uint64_t size);

}  // namespace zb::test
