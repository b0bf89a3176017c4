// Fuzzes the data directory's name lookup with the input as a DOS name. The harness builds a
// small tree once: files in several case variants inside the data directory, a secret file
// outside it, and symbolic links that lead out (to the secret, to the folder holding it, by
// absolute and relative paths). Checks: a name never yields the secret, and the directory
// source agrees byte for byte with a memory source holding the same files inside (the links
// must count as absent); DOS opens what the source opens and reads the same bytes.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_machine.h"
#include "platform/datadir.h"
#include "platform/dos.h"

using namespace zb;

namespace {

namespace fs = std::filesystem;

const std::string kSecret = "OUTSIDE THE DATA DIRECTORY";

// Inside files: every one has its own contents.
const std::pair<const char*, const char*> kInside[] = {
    {"kvor.GDM", "module"},
    {"KVOR.gdm", "module, other case"},
    {"stuff/storm.pcx", "storm"},
    {"stuff/STORM.PCX", "storm, upper case"},
    {"STUFF/storm.pcx", "storm in STUFF"},
    {"STUFF/logo.pcx", "logo in STUFF"},
    {"x", "a file named x"},
    {"X/y", "y in folder X"},
    {"stuff/deep/er/f.bin", "deep"},
};

struct Tree {
    fs::path base, data;
    std::unique_ptr<DataSource> disk, memory;
};

constexpr std::string_view kTreePrefix = "zembrola-fuzz-datadir-";

// libFuzzer ends without running exit handlers, so each run removes the trees of runs that
// have ended instead (the process named in the folder's name is gone).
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

Tree& TheTree() {
    static Tree tree = [] {
        RemoveStaleTrees();
        Tree t;
        t.base = fs::temp_directory_path() / (std::string(kTreePrefix) + std::to_string(getpid()));
        fs::remove_all(t.base);
        t.data = t.base / "data";
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const auto& [path, text] : kInside) {
            fs::create_directories((t.data / path).parent_path());
            std::ofstream(t.data / path, std::ios::binary) << text;
            files.emplace_back(path,
                               std::vector<uint8_t>(text, text + std::string_view(text).size()));
        }
        fs::create_directories(t.data / "Stuff");  // empty: the name goes on to the next folder
        fs::create_directories(t.base / "outside");
        std::ofstream(t.base / "outside" / "storm.pcx", std::ios::binary) << kSecret;
        std::ofstream(t.base / "secret.bin", std::ios::binary) << kSecret;
        fs::create_directory_symlink(t.base / "outside", t.data / "sTuff");
        fs::create_directory_symlink("../outside", t.data / "out");
        fs::create_symlink(t.base / "secret.bin", t.data / "stuff" / "secret.pcx");
        fs::create_symlink("../../secret.bin", t.data / "STUFF" / "Storm.pcx");
        fs::create_symlink("../secret.bin", t.data / "Kvor.GDM");
        t.disk = MakeDirectorySource(t.data);
        t.memory = MakeMemorySource(std::move(files));
        return t;
    }();
    return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200) return 0;  // DOS names are far shorter; long ones only cost time
    Tree& t = TheTree();
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const auto disk = t.disk->ReadFile(name);
    const auto memory = t.memory->ReadFile(name);
    if (disk) fuzz::Check(std::string(disk->begin(), disk->end()) != kSecret);
    fuzz::Check(disk == memory);
    if (disk) fuzz::Check(SplitDosName(name).has_value());

    // DOS through the same source: the same file, read in two pieces.
    Machine& m = fuzz::FuzzMachine();
    m.dos.source = MakeDirectorySource(t.data);
    uint16_t err = kDosOk;
    const uint16_t handle = DosOpen(name, err);
    fuzz::Check((handle != 0) == disk.has_value());
    if (handle != 0) {
        std::vector<uint8_t> got(disk->size() + 8);
        const uint32_t first = DosRead(handle, got.data(), 3, err);
        const uint32_t rest = DosRead(handle, got.data() + first, 100, err);
        got.resize(first + rest);
        fuzz::Check(got == *disk && DosFileSize(handle, err) == disk->size());
        DosClose(handle);
    }
    fuzz::Check(m.dos.open_files.empty());
    return 0;
}
