// Screenshot files: names that never overwrite, the raw frame as a frame dump has it, and the
// 4:3 copy scaled up by nearest neighbour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backends/sdl/sdl_screenshot.h"
#include "support/png_read.h"

namespace zb::test {
namespace {

namespace fs = std::filesystem;

// Each test saves a picture built in memory through SaveScreenshot into an empty directory of its
// own, then reads the PNG pair back and compares it with the source picture. The fixture supplies
// that directory and one fixed time, so the file names can be predicted to the letter. PixelAspect
// and ExactBlocks check the scaled copy from its bytes and pixels rather than by what the saver
// reports.
class Screenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zembrola_shot_" + std::to_string(getpid()));
        // The process id keeps runs going on at once apart; a directory left under a reused id is
        // emptied first, since old files would shift the numbers.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // tm_year counts from 1900 and tm_mon from 0, so month 11 is December and the names carry
        // 20261221-090507.
        when_.tm_year = 2026 - 1900;
        when_.tm_mon = 11;
        when_.tm_mday = 21;
        when_.tm_hour = 9;
        when_.tm_min = 5;
        when_.tm_sec = 7;
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Touch(const std::string& name) { std::ofstream(dir_ / name) << "keep me"; }
    std::string Contents(const std::string& name) {
        std::ifstream in(dir_ / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    std::tm when_{};
};

Picture GraphicsPicture() {
    Picture pic;
    pic.kind = Picture::Kind::Graphics;
    // DAC values have 6 bits. Entry 5 gets red 41 (15 * 7 = 105, & 63) and blue 55, so swapped
    // channels would show.
    for (int i = 0; i < 768; ++i) pic.dac[i] = uint8_t((i * 7) & 63);
    for (int y = 0; y < 200; ++y) {
        // Row 0 alone runs through all 256 palette indices, and the y term makes rows differ.
        for (int x = 0; x < 320; ++x) pic.pixels[y * 320 + x] = uint8_t(x ^ (y * 3));
    }
    return pic;
}

Picture TextPicture() {
    Picture pic;
    pic.kind = Picture::Kind::Text;
    pic.width = 720;
    pic.height = 400;
    pic.rgb.resize(720 * 400 * 3);
    // Neighbouring bytes differ by 4 or 5: the first pixel is (0, 4, 8), the next (13, 17, 22), so
    // shifted pixels or swapped channels are noticed.
    for (size_t i = 0; i < pic.rgb.size(); ++i) pic.rgb[i] = uint8_t(i * 31 / 7);
    return pic;
}

TEST_F(Screenshot, NamesCarryDateTimeAndNumber) {
    const ScreenshotFiles f = ScreenshotNames(dir_, when_, 3);
    EXPECT_EQ(f.raw, dir_ / "zembrola-20261221-090507-3.png");
    EXPECT_EQ(f.scaled, dir_ / "zembrola-20261221-090507-3-4x3.png");
}

TEST_F(Screenshot, TakesTheFirstNumberWhoseTwoNamesAreFree) {
    struct Case {
        std::vector<std::string> existing;
        int want;
    };
    const Case cases[] = {
        {{}, 1},
        {{"zembrola-20261221-090507-1.png"}, 2},
        {{"zembrola-20261221-090507-1-4x3.png"}, 2},
        {{"zembrola-20261221-090507-1.png", "zembrola-20261221-090507-2-4x3.png"}, 3},
        {{"zembrola-20261221-090506-1.png"}, 1},  // another second's name
    };
    const Picture pic = GraphicsPicture();
    for (const Case& c : cases) {
        // Every case starts empty; files from the case before would push the number up.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& name : c.existing) Touch(name);
        const ScreenshotFiles f = SaveScreenshot(pic, dir_, when_);
        EXPECT_EQ(f.raw, ScreenshotNames(dir_, when_, c.want).raw) << c.want;
        EXPECT_EQ(f.scaled, ScreenshotNames(dir_, when_, c.want).scaled) << c.want;
        for (const auto& name : c.existing) EXPECT_EQ(Contents(name), "keep me") << name;
    }
}

TEST_F(Screenshot, GraphicsFrameIsIndexedWithTheDacAndScaledToFourByThree) {
    const Picture pic = GraphicsPicture();
    const ScreenshotFiles f = SaveScreenshot(pic, dir_, when_);
    PngFile raw, big;
    ASSERT_TRUE(ReadPng(f.raw, raw));
    ASSERT_TRUE(ReadPng(f.scaled, big));

    EXPECT_EQ(raw.w, 320);
    EXPECT_EQ(raw.h, 200);
    EXPECT_EQ(raw.color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(raw.bit_depth, 8);
    ASSERT_EQ(raw.palette.size(), 256u);
    EXPECT_EQ(raw.palette[5].red, Dac6To8(pic.dac[15]));
    EXPECT_EQ(raw.palette[5].blue, Dac6To8(pic.dac[17]));
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) wrong += *raw.Px(x, y) != pic.pixels[y * 320 + x];
    }
    EXPECT_EQ(wrong, 0) << "pixels differ from the frame";

    EXPECT_EQ(big.w, kShotWide);
    EXPECT_EQ(big.h, kShotHigh);
    EXPECT_EQ(big.color_type, PNG_COLOR_TYPE_RGB);
    // Every source pixel becomes a 4-wide block; every source row, in order, 4 or 5 rows
    // (960 = 4.8 x 200).
    const auto row_is = [&](int dy, int y) {
        for (int x = 0; x < kShotWide; ++x) {
            if (big.Rgb(x, dy) != raw.Rgb(x / 4, y)) return false;
        }
        return true;
    };
    std::vector<int> repeats{0};
    int y = 0;
    for (int dy = 0; dy < kShotHigh; ++dy) {
        if (!row_is(dy, y)) {
            ASSERT_TRUE(y + 1 < 200 && row_is(dy, y + 1)) << "row " << dy << " is no source row";
            ++y;
            repeats.push_back(0);
        }
        ++repeats.back();
    }
    EXPECT_EQ(y, 199);
    for (size_t i = 0; i < repeats.size(); ++i) {
        EXPECT_TRUE(repeats[i] == 4 || repeats[i] == 5) << "row " << i << ": " << repeats[i];
    }
}

TEST_F(Screenshot, TextFrameIsItsRgbPicture) {
    const Picture pic = TextPicture();
    const ScreenshotFiles f = SaveScreenshot(pic, dir_, when_);
    PngFile raw, big;
    ASSERT_TRUE(ReadPng(f.raw, raw));
    ASSERT_TRUE(ReadPng(f.scaled, big));
    EXPECT_EQ(raw.w, 720);
    EXPECT_EQ(raw.h, 400);
    EXPECT_EQ(raw.color_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(raw.data, pic.rgb);
    EXPECT_EQ(big.w, kShotWide);
    EXPECT_EQ(big.h, kShotHigh);
    // Corners and the centre come from the matching source pixels.
    EXPECT_EQ(big.Rgb(0, 0), raw.Rgb(0, 0));
    EXPECT_EQ(big.Rgb(kShotWide - 1, kShotHigh - 1), raw.Rgb(719, 399));
    EXPECT_EQ(big.Rgb(kShotWide / 2, kShotHigh / 2), raw.Rgb(360, 200));
}

TEST_F(Screenshot, FailsCleanlyWhereNothingCanBeWritten) {
    const Picture pic = GraphicsPicture();
    // The parent folder does not exist either; the emptiness check at the end also shows that this
    // call created no folder.
    const ScreenshotFiles f = SaveScreenshot(pic, dir_ / "missing" / "folder", when_);
    EXPECT_TRUE(f.raw.empty());
    Picture broken = TextPicture();
    broken.rgb.resize(100);  // not 720x400x3
    const ScreenshotFiles g = SaveScreenshot(broken, dir_, when_);
    EXPECT_TRUE(g.raw.empty());
    EXPECT_TRUE(fs::is_empty(dir_)) << "a failed screenshot leaves no file behind";
}

}  // namespace
}  // namespace zb::test
