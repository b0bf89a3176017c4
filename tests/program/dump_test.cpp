// Frame dumps of a headless run: which files appear, and what the raster put in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/png_read.h"
#include "support/run_program.h"

namespace zb::test {
namespace {

TEST(Dumps, HoldTheFramesAskedForAsTheRasterShowedThem) {
    const auto dir = TempDir("dumps");
    // Where the logo scene begins in a run with these keys and seed.
    const RunResult probe = RunProgram({"--headless", "--keys", "5,x,x,x", "--seed", "1"}, dir);
    const long logo = TraceRetrace(probe, "scene-begin", "LogoScene");
    ASSERT_GT(logo, 0);
    // Retrace logo + 1 ends the still; the reveal frame with k = 2f is shown by retrace
    // logo + 2 + f.
    const int f = 111;
    const long reveal = logo + 2 + f;
    const RunResult r =
        RunProgram({"--headless", "--keys", "5,x,x,x", "--seed", "1", "--dump",
                    (dir / "d").string(), "--dump-range", "1-2," + std::to_string(reveal)},
                   dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir / "d")) {
        files.insert(e.path().filename().string());
    }
    char name[32];
    std::snprintf(name, sizeof name, "%06ld.png", reveal);
    EXPECT_EQ(files, (std::set<std::string>{"000001.png", "000002.png", name}));

    // Retrace 1 shows the black screen the title left (the dots are drawn after it); retrace 2
    // the first frame of the fly-in: a few dots around (170, 100), the dot ramp in the DAC.
    PngFile black;
    ASSERT_TRUE(ReadPng((dir / "d" / "000001.png").string(), black));
    EXPECT_EQ(black.data, std::vector<uint8_t>(black.data.size(), 0));
    PngFile first;
    ASSERT_TRUE(ReadPng((dir / "d" / "000002.png").string(), first));
    ASSERT_EQ(first.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(first.w, 320);
    ASSERT_EQ(first.h, 200);
    ASSERT_EQ(first.palette.size(), 256u);
    EXPECT_EQ(first.Rgb(0, 0), 0u);
    const png_color ramp1 = first.palette[1];  // (20, 20, 1) on the 6-bit scale
    EXPECT_EQ((std::array<int, 3>{ramp1.red, ramp1.green, ramp1.blue}),
              (std::array<int, 3>{81, 81, 4}));
    int lit = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (*first.Px(x, y) == 0) continue;
            ++lit;
            EXPECT_LE(std::abs(x - 170), 4) << x << "," << y;
            EXPECT_LE(std::abs(y - 100), 4) << x << "," << y;
        }
    }
    EXPECT_GT(lit, 0);

    // Half-way through the reveal: rows 0..f in place, row f repeated below.
    PngFile mid;
    ASSERT_TRUE(ReadPng((dir / "d" / name).string(), mid));
    ASSERT_EQ(mid.color_type, PNG_COLOR_TYPE_PALETTE);
    auto row = [&](int y) { return std::vector<uint8_t>(mid.Px(0, y), mid.Px(0, y) + 320); };
    for (int y = f + 1; y < 200; ++y) ASSERT_EQ(row(y), row(f)) << "row " << y;
    bool varied = false;
    for (int y = 0; y < f; ++y) varied |= row(y) != row(f);
    EXPECT_TRUE(varied) << "the rows above f show the logo itself";
}

}  // namespace
}  // namespace zb::test
