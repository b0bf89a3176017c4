// Fuzzes the data-directory lookups over trees built from the input. The input is a list of
// entries, each three bytes and a name: the kind (byte mod 8: file, folder, FIFO, link to a
// secret file outside, link to "..", link to itself, link to an entry made before, character
// device), the folder it goes in (an index into the folders made so far), the name's length,
// then the name's bytes (any but '/' and NUL). The tree is made afresh in the temporary folder
// for every input; then every entry's path, as a DOS name and in other case, is looked up in a
// directory source, through DOS, as the current folder's data and as --data.
// Checks: nothing outside the tree is ever read (the secret), nothing blocks (a FIFO is never
// opened: libFuzzer's -timeout catches a hang), a file's exact name gives that file's bytes,
// DOS agrees with the source, and ParseOptions answers every --data without an exception.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_machine.h"
#include "platform/datadir.h"
#include "platform/dos.h"
#include "session/options.h"

using namespace zb;

namespace {

namespace fs = std::filesystem;

const std::string kSecret = "OUTSIDE THE DATA DIRECTORY";
constexpr std::string_view kTreePrefix = "zembrola-fuzz-datatree-";
constexpr size_t kMaxEntries = 12;

enum class Kind { File, Folder, Fifo, LinkToSecret, LinkUp, LinkToItself, LinkToEntry, Device };

struct Entry {
    Kind kind;
    std::string path;  // relative to the data folder, '/'-separated
};

// libFuzzer ends without running exit handlers: each run removes the trees of runs that have
// ended (the process named in the folder's name is gone).
void RemoveStaleTrees() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(kTreePrefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + kTreePrefix.size(), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            fs::remove_all(e.path(), ec);
        }
    }
}

// The process's folder: the secret beside the data folder, which each input makes afresh.
const fs::path& Base() {
    static const fs::path base = [] {
        RemoveStaleTrees();
        fs::path b =
            fs::temp_directory_path() / (std::string(kTreePrefix) + std::to_string(getpid()));
        fs::remove_all(b);
        fs::create_directories(b);
        std::ofstream(b / "secret.bin", std::ios::binary) << kSecret;
        return b;
    }();
    return base;
}

std::string DosName(const std::string& path) {
    std::string name = path;
    for (char& c : name) c = c == '/' ? '\\' : c;
    return name;
}

std::string OtherCase(std::string s) {
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    return s;
}

// Makes the entries the input describes under `data`; the ones made.
std::vector<Entry> MakeTree(const fs::path& data, const uint8_t* in, size_t size) {
    std::vector<Entry> made;
    std::vector<std::string> folders = {""};
    std::error_code ec;
    size_t at = 0;
    while (at + 3 <= size && made.size() < kMaxEntries) {
        const auto kind = static_cast<Kind>(in[at] % 8);
        const std::string& parent = folders[in[at + 1] % folders.size()];
        const size_t length = std::min<size_t>(in[at + 2] % 16 + 1, size - at - 3);
        at += 3;
        std::string name(reinterpret_cast<const char*>(in + at), length);
        at += length;
        for (char& c : name) c = (c == '/' || c == '\0') ? '_' : c;
        if (name.empty() || name == "." || name == "..") name = "_" + name;
        const std::string rel = parent.empty() ? name : parent + "/" + name;
        const fs::path p = data / rel;
        bool ok = false;
        switch (kind) {
            case Kind::File: {
                // Never through a name taken already (a FIFO would block, a link lead out).
                const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
                if (fd < 0) break;
                ok = ::write(fd, rel.data(), rel.size()) == static_cast<ssize_t>(rel.size());
                ::close(fd);
                break;
            }
            case Kind::Folder:
                ok = fs::create_directory(p, ec) && !ec;
                if (ok) folders.push_back(rel);
                break;
            case Kind::Fifo:
                ok = ::mkfifo(p.c_str(), 0600) == 0;
                break;
            case Kind::LinkToSecret:
                fs::create_symlink(Base() / "secret.bin", p, ec);
                ok = !ec;
                break;
            case Kind::LinkUp:
                fs::create_directory_symlink("..", p, ec);
                ok = !ec;
                break;
            case Kind::LinkToItself:
                fs::create_symlink(name, p, ec);
                ok = !ec;
                break;
            case Kind::LinkToEntry:  // the folder byte also picks the entry
                if (!made.empty()) {
                    fs::create_symlink(data / made[in[at - length - 2] % made.size()].path, p, ec);
                    ok = !ec;
                }
                break;
            case Kind::Device:  // the null device (needs the right to make devices)
                ok = ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
                break;
        }
        if (ok) made.push_back({kind, rel});
    }
    return made;
}

void CheckLookup(const DataSource& source, const std::string& dos_name,
                 const std::optional<std::string>& want) {
    const auto bytes = source.ReadFile(dos_name);
    if (bytes) fuzz::Check(std::string(bytes->begin(), bytes->end()) != kSecret);
    if (want) fuzz::Check(bytes && std::string(bytes->begin(), bytes->end()) == *want);

    // DOS through the same source: the same file, read in two pieces.
    Machine& m = fuzz::FuzzMachine();
    m.dos.source =
        ShareSource(std::shared_ptr<const DataSource>(&source, [](const DataSource*) {}));
    uint16_t err = kDosOk;
    const uint16_t handle = DosOpen(dos_name, err);
    fuzz::Check((handle != 0) == bytes.has_value());
    if (handle != 0) {
        std::vector<uint8_t> got(bytes->size() + 8);
        const uint32_t first = DosRead(handle, got.data(), 3, err);
        const uint32_t rest =
            DosRead(handle, got.data() + first, static_cast<uint32_t>(bytes->size()), err);
        got.resize(first + rest);
        fuzz::Check(got == *bytes);
        DosClose(handle);
    }
    fuzz::Check(m.dos.open_files.empty());
    m.dos.source.reset();
    m.dos.missing.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 400) return 0;
    const fs::path dir = Base() / "data";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const std::vector<Entry> made = MakeTree(dir, data, size);

    const auto source = MakeDirectorySource(dir);
    for (const Entry& e : made) {
        // A file reached by its exact name, through real folders, is that file.
        std::optional<std::string> want;
        if (e.kind == Kind::File && e.path.find_first_of("\\:") == std::string::npos &&
            SplitDosName(DosName(e.path))) {
            want = e.path;
        }
        CheckLookup(*source, DosName(e.path), want);
        CheckLookup(*source, OtherCase(DosName(e.path)), std::nullopt);
        CheckLookup(*source, DosName(e.path) + "\\kvor.GDM", std::nullopt);
    }
    for (const char* name : {"kvor.GDM", "stuff\\storm.pcx", "x"}) {
        CheckLookup(*source, name, std::nullopt);
    }
    // The data folder as the current folder, and its entries as --data.
    const auto from_cwd = ResolveDataSource(std::nullopt, dir);
    fuzz::Check(from_cwd != nullptr);
    CheckLookup(*from_cwd, "kvor.GDM", std::nullopt);
    for (const Entry& e : made) {
        const auto parsed = ParseOptions(
            std::vector<std::string>{"--data", (dir / e.path).string()},
            {.program = Program::CommandLine, .version = nullptr, .local_time_ms = nullptr});
        if (const auto* exit = std::get_if<EarlyExit>(&parsed)) fuzz::Check(exit->code == 2);
    }
    return 0;
}
