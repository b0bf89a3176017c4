// PNG files appear under their names only when complete: a write that fails leaves neither a
// partial file nor its temporary, and says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "backends/png/png_writer.h"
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

// Indexed pictures are deflated outside libpng: noise (which no match shortens), runs and a
// mix each read back exactly, palette included.
TEST(PngWriter, IndexedPicturesReadBackExactly) {
    const auto dir = test::TempDir("pngwriterindexed");
    uint32_t r = 0x9E3779B9u;
    for (const int kind : {0, 1, 2}) {
        Picture pic;
        pic.kind = Picture::Kind::Graphics;
        for (size_t k = 0; k < pic.pixels.size(); ++k) {
            r = r * 1103515245u + 12345u;
            const uint8_t noise = uint8_t(r >> 24);
            pic.pixels[k] = kind == 0   ? noise
                            : kind == 1 ? uint8_t(k / 999)
                                        : (k / 320 % 2 ? noise : 3);
        }
        for (size_t k = 0; k < pic.dac.size(); ++k) pic.dac[k] = uint8_t((k * 37 + kind) % 64);
        std::string name = "p";  // appended: GCC 12 at -O3 warns falsely on "p" + string
        name.append(std::to_string(kind)).append(".png");
        const std::string file = (dir / name).string();
        std::string error;
        ASSERT_TRUE(WritePicturePng(pic, file, error)) << error;
        test::PngFile read;
        ASSERT_TRUE(test::ReadPng(file, read)) << kind;
        EXPECT_TRUE(std::equal(pic.pixels.begin(), pic.pixels.end(), read.data.begin())) << kind;
        ASSERT_EQ(read.palette.size(), 256u);
        EXPECT_EQ(read.palette[255].blue, Dac6To8(pic.dac[767])) << kind;
    }
}

// A picture written from the image data of an earlier one with the same pixels: the file holds
// the pixels under its own palette. An earlier file that is no whole PNG gives a failure.
TEST(PngWriter, ReusesImageDataOnlyFromAWholeEarlierFile) {
    const auto dir = test::TempDir("pngwriterreuse");
    Picture first;
    first.kind = Picture::Kind::Graphics;
    for (size_t k = 0; k < first.pixels.size(); ++k) first.pixels[k] = uint8_t(k % 251);
    Picture second = first;
    for (size_t k = 0; k < second.dac.size(); ++k) second.dac[k] = uint8_t(63 - k % 64);
    std::vector<uint8_t> earlier, png;
    std::string error;
    ASSERT_TRUE(EncodePicturePng(first, earlier, error)) << error;
    ASSERT_TRUE(EncodeWithImageDataOf(second, earlier, png, error)) << error;
    const std::string file = (dir / "second.png").string();
    ASSERT_TRUE(WriteFileBytes(file, png.data(), png.size(), error)) << error;
    test::PngFile read;
    ASSERT_TRUE(test::ReadPng(file, read));
    EXPECT_TRUE(std::equal(second.pixels.begin(), second.pixels.end(), read.data.begin()));
    ASSERT_EQ(read.palette.size(), 256u);
    EXPECT_EQ(read.palette[1].red, Dac6To8(second.dac[3]));

    struct Case {
        const char* name;
        std::vector<uint8_t> earlier;
    };
    const size_t idat_at = 8 + 25 + 12 + 768;  // signature, IHDR, PLTE
    std::vector<uint8_t> longer = earlier;
    longer[idat_at + 3] = 0xFF;  // the image data's length past the end of the file
    std::vector<uint8_t> no_image(idat_at + 12);
    std::copy(earlier.begin(), earlier.begin() + idat_at, no_image.begin());
    std::copy(earlier.end() - 12, earlier.end(), no_image.begin() + idat_at);  // IEND
    const Case cases[] = {
        {"empty", {}},
        {"signature only", std::vector<uint8_t>(earlier.begin(), earlier.begin() + 8)},
        {"cut in the image data", std::vector<uint8_t>(earlier.begin(), earlier.end() - 100)},
        {"no end chunk", std::vector<uint8_t>(earlier.begin(), earlier.end() - 12)},
        {"a chunk longer than the file", longer},
        {"no image data", no_image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(EncodeWithImageDataOf(second, c.earlier, png, error));
    }
    Picture text;
    text.width = 2;
    text.height = 1;
    text.rgb.assign(6, 9);
    EXPECT_FALSE(EncodeWithImageDataOf(text, earlier, png, error)) << "text has no palette";
}

}  // namespace
}  // namespace zb
