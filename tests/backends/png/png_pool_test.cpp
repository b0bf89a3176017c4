// Dumps written by a pool of encoders: every file whole and holding its own picture; after a
// failure the folder holds exactly the files queued before it, and no temporary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "backends/png/png_pool.h"
#include "support/png_read.h"
#include "support/run_program.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.png", i);
    return name;
}

// Picture `i`: graphics with its own pixels and palette, every fifth a text screen.
Picture Numbered(int i) {
    Picture pic;
    if (i % 5 == 4) {
        pic.kind = Picture::Kind::Text;
        pic.width = 72;
        pic.height = 40;
        pic.rgb.resize(72 * 40 * 3);
        for (size_t k = 0; k < pic.rgb.size(); ++k) pic.rgb[k] = static_cast<uint8_t>(k * 7 + i);
        return pic;
    }
    pic.kind = Picture::Kind::Graphics;
    for (size_t k = 0; k < pic.pixels.size(); ++k) {
        pic.pixels[k] = static_cast<uint8_t>((k / 320 + k % 320 / 8) * (i + 1));
    }
    for (size_t k = 0; k < pic.dac.size(); ++k) pic.dac[k] = static_cast<uint8_t>((k + i) % 64);
    return pic;
}

void ExpectHolds(const fs::path& file, int i) {
    test::PngFile png;
    ASSERT_TRUE(test::ReadPng(file.string(), png)) << file;
    const Picture pic = Numbered(i);
    if (pic.kind == Picture::Kind::Text) {
        ASSERT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
        ASSERT_EQ(png.w, 72);
        for (int y = 0; y < 40; ++y) {
            ASSERT_TRUE(std::equal(pic.rgb.begin() + y * 72 * 3, pic.rgb.begin() + (y + 1) * 72 * 3,
                                   png.Px(0, y)))
                << file << " row " << y;
        }
        return;
    }
    ASSERT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 256u);
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(png.palette[c].red, Dac6To8(pic.dac[3 * c])) << file << " colour " << c;
        ASSERT_EQ(png.palette[c].blue, Dac6To8(pic.dac[3 * c + 2])) << file << " colour " << c;
    }
    for (int y = 0; y < 200; ++y) {
        ASSERT_TRUE(std::equal(&pic.pixels[y * 320], &pic.pixels[y * 320 + 320], png.Px(0, y)))
            << file << " row " << y;
    }
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PngPool, WritesEveryPictureWhole) {
    const auto dir = test::TempDir("pngpool");
    constexpr int kCount = 40;
    {
        PngPool pool(4, 2);
        for (int i = 0; i < kCount; ++i) pool.Write(Numbered(i), (dir / Name(i)).string());
        pool.Finish();
        std::string path, reason;
        EXPECT_FALSE(pool.TakeFailure(path, reason)) << path << ": " << reason;
        EXPECT_EQ(Names(dir).size(), size_t{kCount}) << "all renamed by Finish, no temporaries";
    }
    for (int i = 0; i < kCount; ++i) ExpectHolds(dir / Name(i), i);
}

// Pictures that come back: held (the same picture again), under another palette, after others,
// or after the pool has had to forget them; some composed in the pool's own buffer. Each file
// holds its own picture, whichever encoding it was written from.
TEST(PngPool, RepeatedPicturesAreWrittenAsThemselves) {
    // Picture i shows image kImages[i] (Numbered's pixels, or its text screen) under palette
    // kPalettes[i].
    constexpr int kImages[] = {0, 0, 0, 1, 1, 2, 0, 4, 4, 3, 1, 9, 9, 2, 2, 0, 3, 4, 1, 1};
    constexpr int kPalettes[] = {0, 0, 5, 1, 1, 2, 0, 4, 4, 3, 7, 9, 9, 2, 6, 0, 3, 4, 1, 8};
    constexpr int kCount = int(std::size(kImages));
    auto picture = [&](int i) {
        Picture pic = Numbered(kImages[i]);
        pic.dac = Numbered(kPalettes[i]).dac;
        return pic;
    };
    const auto expect = [&](const fs::path& file, int i) {
        test::PngFile png;
        ASSERT_TRUE(test::ReadPng(file.string(), png)) << file;
        const Picture pic = picture(i);
        if (pic.kind == Picture::Kind::Text) {
            ASSERT_EQ(png.color_type, PNG_COLOR_TYPE_RGB) << file;
            EXPECT_TRUE(std::equal(pic.rgb.begin(), pic.rgb.end(), png.data.begin())) << file;
            return;
        }
        ASSERT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE) << file;
        ASSERT_EQ(png.palette.size(), 256u) << file;
        for (int c = 0; c < 256; ++c) {
            ASSERT_EQ(png.palette[c].red, Dac6To8(pic.dac[3 * c])) << file << " colour " << c;
            ASSERT_EQ(png.palette[c].green, Dac6To8(pic.dac[3 * c + 1])) << file << " colour " << c;
        }
        EXPECT_TRUE(std::equal(pic.pixels.begin(), pic.pixels.end(), png.data.begin())) << file;
    };
    // The whole run remembered, or only about two pictures at a time.
    for (size_t memory : {PngPool::kMemoryLimit, 2 * sizeof(Picture) + 1000}) {
        SCOPED_TRACE(memory);
        const auto dir = test::TempDir("pngpoolrepeat");
        {
            PngPool pool(3, 2, memory);
            for (int i = 0; i < kCount; ++i) {
                if (i % 2 == 0) {
                    *pool.Buffer() = picture(i);
                    pool.Write(*pool.Buffer(), (dir / Name(i)).string());
                } else {
                    pool.Write(picture(i), (dir / Name(i)).string());
                }
            }
            pool.Finish();
            std::string path, reason;
            EXPECT_FALSE(pool.TakeFailure(path, reason)) << path << ": " << reason;
        }
        EXPECT_EQ(Names(dir).size(), size_t{kCount});
        for (int i = 0; i < kCount; ++i) expect(dir / Name(i), i);
    }
}

// The failure is a name taken by a folder (the rename fails) or a folder that is gone (the
// encoder cannot create its file); whichever picture fails, the folder keeps the ones before.
TEST(PngPool, AfterAFailureOnlyTheFilesQueuedBeforeItRemain) {
    struct Case {
        int failing;
        bool missing_folder;
        const char* reason;
    };
    for (const Case& c : {Case{0, false, "Is a directory"}, Case{7, false, "Is a directory"},
                          Case{13, true, "No such file or directory"}}) {
        SCOPED_TRACE(c.failing);
        const auto dir = test::TempDir("pngpoolfail");
        fs::create_directories(dir / "sub");
        fs::create_directories(dir / Name(c.failing));
        std::string path, reason;
        {
            PngPool pool(3, 2);
            for (int i = 0; i < 30; ++i) {
                const fs::path file =
                    c.missing_folder && i == c.failing ? dir / "gone" / Name(i) : dir / Name(i);
                pool.Write(Numbered(i), file.string());
            }
            pool.Finish();
            ASSERT_TRUE(pool.TakeFailure(path, reason));
            EXPECT_FALSE(pool.TakeFailure(path, reason)) << "taken once";
        }
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(fs::path(path).filename().string(), Name(c.failing));
        std::vector<std::string> expected;
        for (int i = 0; i < c.failing; ++i) expected.push_back(Name(i));
        expected.push_back(Name(c.failing));  // the folder in the way
        expected.push_back("sub");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(dir), expected);
        for (int i = 0; i < c.failing; ++i) ExpectHolds(dir / Name(i), i);
    }
}

}  // namespace
}  // namespace zb
