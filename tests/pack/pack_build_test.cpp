// The pack as the build makes it: reproducible bytes, the generator's --out files, the pack
// compiled into the program, ImageMagick's reading of the pictures, and our own PCX reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pack_files.h"
#include "pictures/pcx.h"
#include "platform/pack.h"
#include "runtime/heapmem.h"
#include "support/child_process.h"
#include "support/machine_fixture.h"

namespace zb::test {
namespace {

namespace fs = std::filesystem;

// The standard output of a program found on PATH, or nothing when it cannot start or exits
// with a failure.
std::optional<std::string> OutputOf(const std::vector<std::string>& args) {
    // The program name is looked up on PATH, which lets the tests call identify and convert
    // without knowing where they are installed.
    ChildOptions options;
    options.search_path = true;
    const ChildResult r = RunChild(args, options);
    if (r.exit_code != 0) return std::nullopt;
    return r.out;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, so a
// missing counterpart fails the comparison with any non-empty file instead of throwing.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the generator twice, into the sibling directories a and b, once for the whole suite. The
// tests only read these directories, so they can run in any order.
class GeneratorOutput : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Removing the directory first matters because ids are reused, and leftovers
        // would be counted as generated files.
        dir_ = fs::temp_directory_path() / ("zb_pack_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        // The second run is skipped when the first fails. The result is only stored here, and each
        // test asserts it before it touches the directories.
        ok_ = OutputOf({ZB_PACKGEN_BIN, "--out", (dir_ / "a").string()}).has_value() &&
              OutputOf({ZB_PACKGEN_BIN, "--out", (dir_ / "b").string()}).has_value();
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    static inline fs::path dir_;
    static inline bool ok_ = false;
};

TEST_F(GeneratorOutput, TwoRunsWriteTheSameBytesAsTheLibrary) {
    ASSERT_TRUE(ok_);
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "a")) {
        if (!e.is_regular_file()) continue;
        ++files;
        // The pack's keys use forward slashes, so the relative path is brought to that form before
        // it serves as a key.
        const std::string rel = fs::relative(e.path(), dir_ / "a").generic_string();
        EXPECT_EQ(ReadFile(e.path()), ReadFile(dir_ / "b" / rel)) << rel;
        // This has to stop the test, because at() on the next line would throw for an unknown
        // path.
        ASSERT_TRUE(PackByPath().count(rel)) << "unexpected file " << rel;
        EXPECT_EQ(ReadFile(e.path()), PackByPath().at(rel)) << rel;
    }
    // Every file found was a known key and no path comes up twice, so equal counts mean that no
    // pack entry is missing from the disk.
    EXPECT_EQ(files, PackByPath().size());
}

TEST_F(GeneratorOutput, ImageMagickReadsEveryPictureWithItsSize) {
    ASSERT_TRUE(ok_);
    if (!OutputOf({"identify", "-version"}))
        GTEST_SKIP() << "ImageMagick is not installed (scripts/deps.sh)";
    const struct {
        const char* path;
        const char* expect;
    } cases[] = {
        {"stuff/storm.pcx", "PCX 320x200"},    {"stuff/storm.bmp", "BMP3 320x200"},
        {"stuff/presents.bmp", "BMP3 180x22"}, {"stuff/logo.pcx", "PCX 320x200"},
        {"stuff/logo.bmp", "BMP3 320x200"},    {"stuff/greetz.pcx", "PCX 320x200"},
        {"stuff/greetz1.pcx", "PCX 320x200"},  {"stuff/greetz2.pcx", "PCX 320x200"},
        {"stuff/greetz3.pcx", "PCX 320x200"},  {"stuff/greetz4.pcx", "PCX 320x200"},
        {"stuff/greetz5.pcx", "PCX 320x200"},  {"stuff/empty.pcx", "PCX 320x200"},
        {"stuff/pic.pcx", "PCX 320x200"},      {"stuff/swap.bmp", "BMP3 256x256"},
        {"stuff/end.bmp", "BMP3 320x200"},
    };
    for (const auto& c : cases) {
        // The format prints type and size in the form the table uses, for example "BMP3 180x22".
        const auto out =
            OutputOf({"identify", "-format", "%m %wx%h", (dir_ / "a" / c.path).string()});
        ASSERT_TRUE(out) << c.path;
        EXPECT_EQ(*out, c.expect) << c.path;
        // ImageMagick's colours of every pixel are the file palette's entries of our pixels.
        const auto rgb =
            OutputOf({"convert", (dir_ / "a" / c.path).string(), "-depth", "8", "rgb:-"});
        ASSERT_TRUE(rgb) << c.path;
        Decoded d;
        const auto& file = PackByPath().at(c.path);
        ASSERT_TRUE(std::string(c.path).ends_with(".pcx") ? DecodePcx(file, d)
                                                          : DecodeBmp(file, d));
        // Three bytes per pixel: a 320x200 picture must give 192000. The loop below indexes both
        // buffers by pixel and relies on this.
        ASSERT_EQ(rgb->size(), d.px.size() * 3) << c.path;
        for (size_t i = 0; i < d.px.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                // The cast is needed where char is signed, since a colour byte of 200 would
                // otherwise compare as -56. A pixel of value 7 is checked against palette bytes 21
                // to 23.
                ASSERT_EQ(static_cast<uint8_t>((*rgb)[3 * i + k]), d.pal8[3 * d.px[i] + k])
                    << c.path << " pixel " << i;
            }
        }
    }
}

// The generator's own command line: without options it says how to use it and fails; the
// options that only the build uses stay out of --help.
TEST(GeneratorCommandLine, UsageVersionAndHiddenBuildOptions) {
    const ChildResult none = RunChild({ZB_PACKGEN_BIN});
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_NE(none.err.find("--out DIR"), std::string::npos) << none.err;
    const ChildResult version = RunChild({ZB_PACKGEN_BIN, "--version"});
    EXPECT_EQ(version.exit_code, 0);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(version.out.rfind("zembrola-packgen ", 0), 0u) << version.out;
    const ChildResult help = RunChild({ZB_PACKGEN_BIN, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--preview FILE"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("--asm"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("--index"), std::string::npos) << help.out;
    // A misspelt option must be refused by name, not taken for --out.
    const ChildResult bad = RunChild({ZB_PACKGEN_BIN, "--outt", "x"});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("--outt"), std::string::npos) << bad.err;
}

TEST(BuiltinPack, HoldsEveryGeneratedFile) {
    const auto& want = PackByPath();
    size_t seen = 0;
    for (const PackFile& f : BuiltinPack()) {
        const std::string path(f.path);
        ASSERT_TRUE(want.count(path)) << "unexpected " << path;
        // Passing both ends makes a difference in length fail too, not just a difference in bytes.
        EXPECT_TRUE(
            std::equal(f.data.begin(), f.data.end(), want.at(path).begin(), want.at(path).end()))
            << path;
        ++seen;
    }
    EXPECT_EQ(seen, want.size());
    // The comparison above would still pass if a file were renamed on both sides, so some names
    // are pinned here.
    for (const char* path : {"kvor.GDM", "stuff/storm.pcx", "stuff/presents.bmp", "stuff/end.bmp",
                             "stuff/GUS.MSE", "stuff/PAS.MSE"}) {
        EXPECT_TRUE(want.count(path)) << path;
    }
}

class PackWithOurReader : public MachineTest {};

TEST_F(PackWithOurReader, EveryPcxLoadsWithItsPixelsAndPalette) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files(PackByPath().begin(),
                                                                    PackByPath().end());
    SetFiles(files);
    // One 320x200 buffer serves all the pictures. It must be freed with the same size.
    Seg dest = AllocAligned(64000);
    ASSERT_NE(dest, nullptr);
    for (const auto& [path, data] : PackByPath()) {
        if (!path.ends_with(".pcx")) continue;
        Decoded want;
        ASSERT_TRUE(DecodePcx(data, want));
        // Refilling before each load keeps pixels of the previous picture from passing for ones
        // the reader failed to write.
        std::memset(dest, 0xA5, 64000);
        Palette pal{};
        std::string dos_name = path;
        // The reader is given DOS separators: "stuff/logo.pcx" becomes "stuff\logo.pcx".
        std::replace(dos_name.begin(), dos_name.end(), '/', '\\');
        ASSERT_EQ(LoadPCX(dos_name, dest, pal), 0) << path;
        EXPECT_TRUE(std::equal(want.px.begin(), want.px.end(), dest)) << path;
        // The loaded palette has 6-bit components, so a file value of 255 must arrive as 63.
        for (int i = 0; i < 768; ++i) ASSERT_EQ(pal[i], want.pal8[i] >> 2) << path;
    }
    FreeMem(dest, 64000);
}

}  // namespace
}  // namespace zb::test
