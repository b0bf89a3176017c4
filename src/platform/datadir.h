// Where the program's files come from: a directory on disk or the built-in pack. Names are DOS
// names as the demo code writes them ("stuff\storm.pcx"): backslashes (or slashes) separate
// folders, every component matches case-insensitively, and nothing outside the data directory
// can be named (absolute paths, drive letters and ".." are refused).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zb {

// Splits a DOS name into its components; nullopt when it is empty, absolute, has a drive
// letter, or a "." / ".." component.
std::optional<std::vector<std::string>> SplitDosName(std::string_view name);

class DataSource {
  public:
    virtual ~DataSource() = default;
    // The whole contents of the named file, or nullopt when it does not exist (or is refused).
    virtual std::optional<std::vector<uint8_t>> ReadFile(std::string_view dos_name) const = 0;
    virtual std::string Describe() const = 0;
};

// Files under a directory on disk, matched case-insensitively per component.
std::unique_ptr<DataSource> MakeDirectorySource(std::filesystem::path dir);
// Files held in memory, keyed by forward-slash paths ("stuff/storm.pcx"), matched
// case-insensitively (tests, the built-in pack).
std::unique_ptr<DataSource> MakeMemorySource(
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files);
// The pack compiled into the binary.
std::unique_ptr<DataSource> MakeBuiltinPackSource();

// The data directory rule: `--data DIR` when given; otherwise the current directory when it
// holds "kvor.GDM" or a "stuff" folder (any case); otherwise the built-in pack.
std::unique_ptr<DataSource> ResolveDataSource(
    const std::optional<std::filesystem::path>& explicit_dir, const std::filesystem::path& cwd);

}  // namespace zb
