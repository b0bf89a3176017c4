// LoadPCX: decoding, result codes and what Dest and Pal hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pictures/pcx.h"
#include "runtime/heapmem.h"
#include "support/machine_fixture.h"
#include "support/picture_files.h"
#include "support/sparse_file.h"

namespace zb::test {
namespace {

constexpr uint8_t kFill = 0xA5;  // what Dest holds before every load

class PcxTest : public MachineTest {
  protected:
    PcxTest() {
        dest_ = AllocAligned(64000);
        std::memset(dest_, kFill, 64000);  // bytes 64000.. stay 0 (the heap zeroes blocks)
        // 0x11 is 17, unlike the 50 or 25 that the palettes of 200 and 100 used below would give,
        // so an unwanted palette load shows.
        pal_.fill(0x11);
    }
    ~PcxTest() override { FreeMem(dest_, 64000); }

    uint8_t Load(const std::vector<uint8_t>& file, std::string_view name = "stuff\\pic.pcx") {
        SetFiles({{"stuff/pic.pcx", file}});
        // Read after SetFiles, so the comparison covers the load alone. Refused files are held to
        // the same rule as good ones: temporary memory returned, file closed.
        const uint32_t heap_used = machine.heap.used;
        const uint8_t result = LoadPCX(name, dest_, pal_);
        EXPECT_TRUE(machine.dos.open_files.empty()) << "file left open";
        EXPECT_EQ(machine.heap.used, heap_used) << "temporary block not released";
        return result;
    }

    // Takes the full 64 KiB and not just the picture, so a write past the last row disturbs one of
    // the 1536 zero bytes behind it and fails the comparison.
    std::vector<uint8_t> Frame() const { return {dest_, dest_ + 65536}; }
    static std::vector<uint8_t> Untouched() {
        std::vector<uint8_t> f(65536, 0);
        std::fill_n(f.begin(), 64000, kFill);
        return f;
    }

    Seg dest_ = nullptr;
    Palette pal_{};
};

// Expected frame: Dest as before, with these bytes written at these offsets.
struct Write {
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

struct DecodeCase {
    const char* name;
    uint16_t width;  // BytesPerLine and Xmax + 1
    uint16_t ymin, ymax;
    std::vector<uint8_t> body;
    std::vector<Write> writes;
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class PcxDecodeTest : public PcxTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(PcxDecodeTest, WritesExactlyTheDecodedBytes) {
    const DecodeCase& c = GetParam();
    // The width sets Xmax and BytesPerLine; the height of 1 is provisional, as Ymin and Ymax are
    // replaced next.
    PcxFile f = PcxFile::Sized(c.width, 1);
    f.ymin = c.ymin;
    f.ymax = c.ymax;
    f.body = c.body;
    ASSERT_EQ(Load(f.Bytes()), 0);
    std::vector<uint8_t> want = Untouched();
    for (const Write& w : c.writes)
        std::copy(w.bytes.begin(), w.bytes.end(), want.begin() + w.offset);
    EXPECT_EQ(Frame(), want);
}

std::vector<uint8_t> Repeat(uint8_t v, size_t n) {
    return std::vector<uint8_t>(n, v);
}

// A code from 192 up repeats the next byte by its low six bits: 193 once, 0xFF 63 times, 192 not
// at all. A run is not cut at the row's end: with width 4, 0xC6 fills offsets 0 to 5 and the next
// row starts at 6 + (320 - 4) = 322. Ymin 5 and Ymax 6 mean two rows, placed from offset 0, so the
// third body byte goes unused.
INSTANTIATE_TEST_SUITE_P(
    Codes, PcxDecodeTest,
    ::testing::Values(
        DecodeCase{"literal_191_is_one_pixel", 2, 0, 0, {191, 5}, {{0, {191, 5}}}},
        DecodeCase{"run_193_gives_value_above_191", 2, 0, 0, {193, 200, 7}, {{0, {200, 7}}}},
        DecodeCase{"run_63", 63, 0, 0, {0xFF, 3}, {{0, Repeat(3, 63)}}},
        DecodeCase{"run_192_writes_nothing", 2, 0, 0, {192, 99, 4, 5}, {{0, {4, 5}}}},
        DecodeCase{"odd_width_rows_at_pitch_320",
                   3,
                   0,
                   1,
                   {1, 2, 3, 4, 5, 6},
                   {{0, {1, 2, 3}}, {320, {4, 5, 6}}}},
        DecodeCase{"overshooting_run_shifts_later_rows",
                   4,
                   0,
                   1,
                   {0xC6, 9, 1, 2, 3, 4},
                   {{0, Repeat(9, 6)}, {322, {1, 2, 3, 4}}}},
        DecodeCase{
            "ymin_counts_rows_but_does_not_move", 1, 5, 6, {7, 8, 9}, {{0, {7}}, {320, {8}}}},
        DecodeCase{
            "last_row_overshoot_clipped_at_frame_end",
            320,
            0,
            199,
            [] {
                // Six runs of 63 make 378 pixels, so 200 rows offer 75600 for a frame of 64000.
                // The zeros expected behind the frame show that the excess is dropped.
                std::vector<uint8_t> b;
                for (int r = 0; r < 200; ++r) {
                    b.insert(b.end(), {0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1});
                }
                return b;  // 378 bytes a row: 58 bytes of overshoot per row
            }(),
            {{0, Repeat(1, 64000)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxTest, FullPictureFillsTheFrame) {
    std::vector<uint8_t> want(64000);
    for (int y = 0; y < 200; ++y) {
        // x / 7 gives runs of seven, and the XOR right of column 200 breaks them up. Values of 192
        // and more occur too, and these need a run code even for a single pixel.
        for (int x = 0; x < 320; ++x)
            want[y * 320 + x] = static_cast<uint8_t>((x / 7 + y * 3) ^ (x > 200 ? x : 0));
    }
    ASSERT_EQ(Load(PcxFile::Encoded(320, 200, want, {}).Bytes()), 0);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), dest_));
}

TEST_F(PcxTest, TallHeaderWithSmallWidthDecodesOnly200Rows) {
    PcxFile f = PcxFile::Sized(1, 251);  // 1 x 251 = 251 pixels pass the size test
    // Values stay below 190, so each body byte is a literal for one pixel. Row 200 would start at
    // offset 64000, where Frame() would reveal it.
    for (int i = 0; i < 251; ++i) f.body.push_back(static_cast<uint8_t>(i % 190));
    ASSERT_EQ(Load(f.Bytes()), 0);
    std::vector<uint8_t> want = Untouched();
    for (int y = 0; y < 200; ++y) want[y * 320] = static_cast<uint8_t>(y % 190);
    EXPECT_EQ(Frame(), want);
}

TEST_F(PcxTest, PaletteIsShiftedToSixBits) {
    PcxFile f = PcxFile::Sized(1, 1);
    f.body = {0};
    for (int i = 0; i < 768; ++i) f.palette[i] = static_cast<uint8_t>(i * 37 + 11);
    // The ends of the range: 255 and 252 both give 63, and 3 gives 0. The entries after these
    // follow the formula, as in 3 * 37 + 11 = 122, which becomes 30.
    f.palette[0] = 255;
    f.palette[1] = 252;
    f.palette[2] = 3;
    ASSERT_EQ(Load(f.Bytes()), 0);
    EXPECT_EQ(pal_[0], 63);
    EXPECT_EQ(pal_[1], 63);
    EXPECT_EQ(pal_[2], 0);
    for (int i = 3; i < 768; ++i) EXPECT_EQ(pal_[i], static_cast<uint8_t>(i * 37 + 11) >> 2) << i;
}

TEST_F(PcxTest, WrongMarkerKeepsPictureAndLeavesPalette) {
    PcxFile f = PcxFile::Sized(3, 1);
    f.body = {7, 8, 9};
    // A good file has 12 here. The marker is judged after the body is decoded, so result 2 comes
    // with the three pixels already in Dest, unlike the header errors that share this result.
    f.marker = 13;
    f.palette = std::vector<uint8_t>(768, 200);
    const Palette before = pal_;
    EXPECT_EQ(Load(f.Bytes()), 2);
    EXPECT_EQ(pal_, before);
    std::vector<uint8_t> want = Untouched();
    want[0] = 7, want[1] = 8, want[2] = 9;
    EXPECT_EQ(Frame(), want);
}

// Files refused before anything is decoded: Dest and Pal keep what they held.
struct RejectCase {
    const char* name;
    std::vector<uint8_t> file;
    // Among these cases 2 means a header that is unusable or cut short, and 3 means sizes over the
    // limits or data that ends too early.
    uint8_t result;
};
void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

class PcxRejectTest : public PcxTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(PcxRejectTest, LeavesDestAndPalette) {
    const Palette before = pal_;
    EXPECT_EQ(Load(GetParam().file), GetParam().result);
    EXPECT_EQ(Frame(), Untouched());
    EXPECT_EQ(pal_, before);
}

// A valid picture of 128 + 4 + 1 + 768 = 901 bytes that loads with result 0, so a refusal comes
// from what the case changes.
PcxFile Small() {
    PcxFile f = PcxFile::Sized(2, 2);
    f.body = {1, 2, 3, 4};
    return f;
}
template <typename F>
std::vector<uint8_t> SmallWith(F change) {
    PcxFile f = Small();
    change(f);
    return f.Bytes();
}
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// 320 x 201 is 64320 pixels, over the limit of 64000. Xmax 0xFFFF means a width of 65536, which
// would wrap to 0 in 16 bits. BytesPerLine 321 comes with a single row, so the 2 x 1 picture size
// itself passes. 896 bytes is one short of header, marker and palette, 128 + 1 + 768 = 897.
INSTANTIATE_TEST_SUITE_P(
    Codes, PcxRejectTest,
    ::testing::Values(
        RejectCase{"bits_per_pixel_4", SmallWith([](PcxFile& f) { f.bits_per_pixel = 4; }), 2},
        RejectCase{"manufacturer_11", SmallWith([](PcxFile& f) { f.manufacturer = 11; }), 2},
        RejectCase{"version_3", SmallWith([](PcxFile& f) { f.version = 3; }), 2},
        RejectCase{"three_planes", SmallWith([](PcxFile& f) { f.planes = 3; }), 2},
        RejectCase{"header_320x201", SmallWith([](PcxFile& f) { f.xmax = 319, f.ymax = 200; }), 3},
        RejectCase{"header_65536_wide", SmallWith([](PcxFile& f) { f.xmax = 0xFFFF, f.ymax = 0; }),
                   3},
        RejectCase{"bytes_per_line_321",
                   SmallWith([](PcxFile& f) { f.bytes_per_line = 321, f.ymax = 0; }), 3},
        RejectCase{"body_over_64000", SmallWith([](PcxFile& f) { f.body.resize(64001, 1); }), 3},
        RejectCase{"shorter_than_header_trailer", Truncated(Small().Bytes(), 896), 3},
        RejectCase{"shorter_than_header", Truncated(Small().Bytes(), 100), 2},
        RejectCase{"empty_file", {}, 2},
        RejectCase{"body_ends_before_first_row", SmallWith([](PcxFile& f) { f.body = {}; }), 3},
        RejectCase{"run_code_without_value", SmallWith([](PcxFile& f) { f.body = {0xC2}; }), 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxTest, BodyEndingMidPictureKeepsDecodedRowsAndPalette) {
    PcxFile f = PcxFile::Sized(2, 3);
    f.body = {1, 2, 3, 4, 0xC5};  // third row missing; a run code without its value
    f.palette = std::vector<uint8_t>(768, 100);
    const Palette before = pal_;
    // The result matches a refusal, but decoding had begun: the two finished rows stay at offsets
    // 0 and 320.
    EXPECT_EQ(Load(f.Bytes()), 3);
    EXPECT_EQ(pal_, before);
    std::vector<uint8_t> want = Untouched();
    want[0] = 1, want[1] = 2, want[320] = 3, want[321] = 4;
    EXPECT_EQ(Frame(), want);
}

TEST_F(PcxTest, HeapWithoutA64000ByteBlockRefuses) {
    // Dest is already counted in used, so this leaves one byte less than the temporary block
    // takes, even for a 2 x 2 picture. With one byte more the same file loads.
    machine.heap.budget = machine.heap.used + 63999;
    EXPECT_EQ(Load(Small().Bytes()), 3);
    EXPECT_EQ(Frame(), Untouched());
    machine.heap.budget = machine.heap.used + 64000;
    EXPECT_EQ(Load(Small().Bytes()), 0);
}

// A file larger than any picture is refused as too large at once, whatever its first bytes
// hold: never read whole, never taken at its size modulo 2^32 (4 GiB + a whole picture would
// then load).
TEST_F(PcxTest, AHugeFileIsTooLargeWithoutBeingRead) {
    const std::vector<uint8_t> picture = Small().Bytes();
    const ScratchDir scratch("hugepcx");
    const auto& dir = scratch.path();
    std::filesystem::create_directories(dir / "stuff");
    // Modulo 2^32 the second size becomes 901, exactly the length of the valid picture at the
    // start of the file, so a loader keeping 32 bits would accept it.
    for (const uint64_t size : {6 * kGiB, 4 * kGiB + picture.size()}) {
        if (!WriteSparseFile(dir / "stuff" / "storm.pcx", picture, size)) {
            GTEST_SKIP() << "no sparse files here";
        }
        machine.dos.source = MakeDirectorySource(dir);
        const Palette before = pal_;
        // Called directly, since Load would put its own in-memory file in place of the directory.
        EXPECT_EQ(LoadPCX("stuff\\storm.pcx", dest_, pal_), 3) << size;
        EXPECT_EQ(pal_, before) << size;
        EXPECT_EQ(Frame(), Untouched()) << size;
        EXPECT_TRUE(machine.dos.open_files.empty());
    }
}

struct NameCase {
    const char* name;
    std::string stored;  // forward-slash path in the data directory
    std::string passed;
    uint8_t result;
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class PcxNameTest : public PcxTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PcxNameTest, OpensTheFirst79Characters) {
    SetFiles({{GetParam().stored, Small().Bytes()}});
    EXPECT_EQ(LoadPCX(GetParam().passed, dest_, pal_), GetParam().result);
    EXPECT_TRUE(machine.dos.open_files.empty());
}

const std::string k73(73, 'a');  // "stuff\" + 73 letters = 79 characters

// A passed name of 80 characters loses its last one and finds the 79-character file; for the same
// reason a file stored under 80 characters is not found. Result 1 also covers an empty name, a
// missing file and a path through the parent directory.
INSTANTIATE_TEST_SUITE_P(
    Names, PcxNameTest,
    ::testing::Values(NameCase{"exactly_79", "stuff/" + k73, "stuff\\" + k73, 0},
                      NameCase{"80th_dropped", "stuff/" + k73, "stuff\\" + k73 + "b", 0},
                      NameCase{"86_cut_to_79", "stuff/" + k73, "stuff\\" + k73 + "bcdefgh", 0},
                      NameCase{"80_char_file_unreachable", "stuff/" + k73 + "b",
                               "stuff\\" + k73 + "b", 1},
                      NameCase{"empty_name", "stuff/pic.pcx", "", 1},
                      NameCase{"missing_file", "stuff/pic.pcx", "stuff\\none.pcx", 1},
                      NameCase{"parent_refused", "stuff/pic.pcx", "..\\stuff\\pic.pcx", 1},
                      NameCase{"any_case", "stuff/pic.pcx", "STUFF\\PIC.PCX", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zb::test
