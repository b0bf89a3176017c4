// Where the program's files come from: a directory on disk or the built-in pack. Names are DOS
// names as the demo code writes them ("stuff\storm.pcx"): backslashes (or slashes) separate
// folders, every component matches case-insensitively, and nothing outside the data directory
// can be named (absolute paths, drive letters and ".." are refused, and so is a symbolic link
// that leads out).
//
// When several entries match a component in different cases, the exact-case one comes first,
// then the others in byte order of their names; a name resolves through the first of them
// that holds the rest of it, so an empty "STUFF" beside a full "stuff" does not hide the files.
// The result never depends on the order in which the file system lists a folder.
#pragma once
#include <cstddef>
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

// An open file of a data source. Nothing is read until asked for, so a huge file costs nothing
// until a reader decides what to do with its size.
class DataFile {
  public:
    virtual ~DataFile() = default;
    virtual uint64_t Size() const = 0;
    // Copies up to `count` bytes from `offset` into `buffer`; the number copied (short at the
    // end of the file or when the file cannot be read).
    virtual size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t count) = 0;
};

class DataSource {
  public:
    virtual ~DataSource() = default;
    // The named file, or nullptr when it does not exist (or is refused).
    virtual std::unique_ptr<DataFile> Open(std::string_view dos_name) const = 0;
    virtual std::string Describe() const = 0;

    // The whole contents of the named file; nullopt when it does not exist, is refused, is
    // larger than `max_bytes` (checked before anything is read) or cannot be read whole.
    std::optional<std::vector<uint8_t>> ReadFile(std::string_view dos_name,
                                                 uint64_t max_bytes = UINT32_MAX) const;
};

// Files under a directory on disk, matched case-insensitively per component.
std::unique_ptr<DataSource> MakeDirectorySource(std::filesystem::path dir);
// Files held in memory, keyed by forward-slash paths ("stuff/storm.pcx"), matched
// case-insensitively by the same rule (tests, the built-in pack).
std::unique_ptr<DataSource> MakeMemorySource(
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files);
// The pack compiled into the binary.
std::unique_ptr<DataSource> MakeBuiltinPackSource();
// The files of `shared`, for one more PC (each fresh PC of a run owns its source).
std::unique_ptr<DataSource> ShareSource(std::shared_ptr<const DataSource> shared);

// The data directory rule: `--data DIR` when given; otherwise the current directory when it
// holds "kvor.GDM" or a "stuff" folder (any case); otherwise the built-in pack.
std::unique_ptr<DataSource> ResolveDataSource(
    const std::optional<std::filesystem::path>& explicit_dir, const std::filesystem::path& cwd);

}  // namespace zb
