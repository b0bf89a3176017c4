// The program's icons as the generator writes them (the package ships 16 to 256 pixels): the
// 64-pixel one is the texture's top-left tile in its palette, the others that tile box-filtered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "image.h"
#include "pack.h"
#include "support/child_process.h"
#include "support/png_read.h"

namespace zb::test {
namespace {

namespace fs = std::filesystem;

uint8_t Channel(uint32_t rgb, int k) {
    return static_cast<uint8_t>(rgb >> (16 - 8 * k));
}

class GeneratorIcon : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zb_icon_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The icon of `size` pixels, read back; an empty PngFile when the generator failed.
    PngFile Make(int size) {
        const std::string path = (dir_ / (std::to_string(size) + ".png")).string();
        const ChildResult r =
            RunChild({ZB_PACKGEN_BIN, "--icon", path, "--icon-size", std::to_string(size)});
        PngFile png;
        if (r.exit_code != 0 || !ReadPng(path, png)) return {};
        return png;
    }
    fs::path dir_;
};

TEST_F(GeneratorIcon, SixtyFourPixelsAreTheTextureTile) {
    const PngFile icon = Make(64);
    ASSERT_EQ(icon.w, 64);
    ASSERT_EQ(icon.h, 64);
    const packgen::PackPictures pics = packgen::MakePackPictures();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int i = pics.swap.img.at(x, y);
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(Channel(icon.Rgb(x, y), k), packgen::To8Bit(pics.swap.pal[3 * i + k]))
                    << x << "," << y;
            }
        }
    }
}

// Larger by a whole multiple: each tile pixel becomes a block; smaller by one: each pixel is the
// block's rounded mean; 48 (3/4): each pixel lies within the tile pixels it covers.
TEST_F(GeneratorIcon, EveryShippedSizeIsTheTileResampled) {
    const PngFile tile = Make(64);
    ASSERT_EQ(tile.w, 64);
    for (const int size : {16, 32, 48, 128, 256}) {
        SCOPED_TRACE(size);
        const PngFile icon = Make(size);
        ASSERT_EQ(icon.w, size);
        ASSERT_EQ(icon.h, size);
        ASSERT_EQ(icon.color_type, PNG_COLOR_TYPE_RGB);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                for (int k = 0; k < 3; ++k) {
                    const int got = Channel(icon.Rgb(x, y), k);
                    if (size > 64) {
                        const int f = size / 64;
                        ASSERT_EQ(got, Channel(tile.Rgb(x / f, y / f), k)) << x << "," << y;
                    } else if (64 % size == 0) {
                        const int f = 64 / size;
                        int sum = 0;
                        for (int ty = y * f; ty < (y + 1) * f; ++ty) {
                            for (int tx = x * f; tx < (x + 1) * f; ++tx)
                                sum += Channel(tile.Rgb(tx, ty), k);
                        }
                        ASSERT_EQ(got, (sum + f * f / 2) / (f * f)) << x << "," << y;
                    } else {
                        // Icon pixel x covers tile pixels 4x/3 to (4x+3)/3, both included.
                        int lo = 255, hi = 0;
                        for (int ty = 4 * y / 3; ty <= (4 * y + 3) / 3; ++ty) {
                            for (int tx = 4 * x / 3; tx <= (4 * x + 3) / 3; ++tx) {
                                lo = std::min<int>(lo, Channel(tile.Rgb(tx, ty), k));
                                hi = std::max<int>(hi, Channel(tile.Rgb(tx, ty), k));
                            }
                        }
                        ASSERT_GE(got, lo) << x << "," << y;
                        ASSERT_LE(got, hi) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST_F(GeneratorIcon, RefusesASizeOutOfRange) {
    for (const char* size : {"0", "-16", "1025", "sixteen", ""}) {
        SCOPED_TRACE(size);
        const std::string path = (dir_ / "bad.png").string();
        const ChildResult r = RunChild({ZB_PACKGEN_BIN, "--icon", path, "--icon-size", size});
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("--icon-size"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path));
    }
}

}  // namespace
}  // namespace zb::test
