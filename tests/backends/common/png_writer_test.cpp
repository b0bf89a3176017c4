// PNG files appear under their names only when complete: a write that fails leaves neither a
// partial file nor its temporary, and says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "backends/common/png_writer.h"
#include "support/png_read.h"
#include "support/run_program.h"

namespace zb {
namespace {

std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PngWriter, WritesCompleteFilesAndLeavesNothingWhenItFails) {
    const auto dir = test::TempDir("pngwriter");
    Picture pic;
    pic.kind = Picture::Kind::Graphics;
    pic.pixels.fill(7);
    std::string error;
    ASSERT_TRUE(WritePicturePng(pic, (dir / "good.png").string(), error)) << error;
    test::PngFile png;
    ASSERT_TRUE(test::ReadPng((dir / "good.png").string(), png));
    EXPECT_EQ(png.w, 320);
    EXPECT_EQ(*png.Px(319, 199), 7);

    std::filesystem::create_directories(dir / "taken.png");
    EXPECT_FALSE(WritePicturePng(pic, (dir / "taken.png").string(), error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(WritePicturePng(pic, (dir / "missing" / "x.png").string(), error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"good.png", "taken.png"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "taken.png"));
}

}  // namespace
}  // namespace zb
