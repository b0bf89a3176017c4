#include "platform/datadir.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/pack.h"

namespace zb {

namespace {
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string JoinLower(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += Lower(p);
    }
    return out;
}

class DirectorySource final : public DataSource {
  public:
    explicit DirectorySource(std::filesystem::path dir) : dir_(std::move(dir)) {}

    std::optional<std::vector<uint8_t>> ReadFile(std::string_view dos_name) const override {
        auto parts = SplitDosName(dos_name);
        if (!parts) return std::nullopt;
        std::error_code ec;
        std::filesystem::path at = dir_;
        for (size_t i = 0; i < parts->size(); ++i) {
            const bool last = i + 1 == parts->size();
            auto found = FindEntry(at, (*parts)[i], last);
            if (!found) return std::nullopt;
            at = *found;
        }
        // A symbolic link must not lead out of the data directory.
        const auto root = std::filesystem::weakly_canonical(dir_, ec);
        const auto real = std::filesystem::weakly_canonical(at, ec);
        if (ec) return std::nullopt;
        auto rel = real.lexically_relative(root);
        if (rel.empty() || *rel.begin() == "..") return std::nullopt;
        std::ifstream in(at, std::ios::binary);
        if (!in) return std::nullopt;
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    }

    std::string Describe() const override { return dir_.string(); }

  private:
    static std::optional<std::filesystem::path> FindEntry(const std::filesystem::path& dir,
                                                          const std::string& name, bool file) {
        std::error_code ec;
        const std::string want = Lower(name);
        for (auto it = std::filesystem::directory_iterator(dir, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (Lower(it->path().filename().string()) != want) continue;
            const bool ok = file ? it->is_regular_file(ec) : it->is_directory(ec);
            if (ok) return it->path();
        }
        return std::nullopt;
    }

    std::filesystem::path dir_;
};

class MemorySource final : public DataSource {
  public:
    explicit MemorySource(std::vector<std::pair<std::string, std::vector<uint8_t>>> files,
                          std::string description)
        : description_(std::move(description)) {
        for (auto& [path, data] : files) {
            auto parts = SplitDosName(path);
            if (parts) files_[JoinLower(*parts)] = std::move(data);
        }
    }

    std::optional<std::vector<uint8_t>> ReadFile(std::string_view dos_name) const override {
        auto parts = SplitDosName(dos_name);
        if (!parts) return std::nullopt;
        auto it = files_.find(JoinLower(*parts));
        if (it == files_.end()) return std::nullopt;
        return it->second;
    }

    std::string Describe() const override { return description_; }

  private:
    std::map<std::string, std::vector<uint8_t>> files_;
    std::string description_;
};

bool HasEntry(const std::filesystem::path& dir, const std::string& name, bool want_dir) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (Lower(it->path().filename().string()) != Lower(name)) continue;
        if (want_dir ? it->is_directory(ec) : it->is_regular_file(ec)) return true;
    }
    return false;
}
}  // namespace

std::optional<std::vector<std::string>> SplitDosName(std::string_view name) {
    if (name.empty() || name.front() == '\\' || name.front() == '/') return std::nullopt;
    if (name.find(':') != std::string_view::npos) return std::nullopt;
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> parts;
    std::string cur;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (cur.empty()) return std::nullopt;
            parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (cur.empty()) return std::nullopt;
    parts.push_back(std::move(cur));
    for (const auto& p : parts) {
        if (p == "." || p == "..") return std::nullopt;
    }
    return parts;
}

std::unique_ptr<DataSource> MakeDirectorySource(std::filesystem::path dir) {
    return std::make_unique<DirectorySource>(std::move(dir));
}

std::unique_ptr<DataSource> MakeMemorySource(
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files) {
    return std::make_unique<MemorySource>(std::move(files), "memory");
}

std::unique_ptr<DataSource> MakeBuiltinPackSource() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const PackFile& f : BuiltinPack()) {
        files.emplace_back(std::string(f.path), std::vector<uint8_t>(f.data.begin(), f.data.end()));
    }
    return std::make_unique<MemorySource>(std::move(files), "built-in pack");
}

std::unique_ptr<DataSource> ResolveDataSource(
    const std::optional<std::filesystem::path>& explicit_dir, const std::filesystem::path& cwd) {
    if (explicit_dir) return MakeDirectorySource(*explicit_dir);
    if (HasEntry(cwd, "kvor.GDM", false) || HasEntry(cwd, "stuff", true)) {
        return MakeDirectorySource(cwd);
    }
    return MakeBuiltinPackSource();
}

}  // namespace zb
