// A data folder dropped onto the page: names checked as DOS names, caps on files and bytes,
// handed over once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/web/web_data.h"

namespace zb {
namespace {

TEST(WebData, NamesAreCheckedAndJoinedWithSlashes) {
    const uint8_t byte = 7;
    const struct {
        const char* path;
        const char* kept;  // nullptr: refused
    } cases[] = {
        {"kvor.GDM", "kvor.GDM"},
        {"stuff/storm.pcx", "stuff/storm.pcx"},
        {"STUFF\\Logo.BMP", "STUFF/Logo.BMP"},
        {"/etc/passwd", nullptr},
        {"../kvor.GDM", nullptr},
        {"stuff/../../x", nullptr},
        {"c:kvor.gdm", nullptr},
        {"", nullptr},
        {"stuff//x", nullptr},
    };
    for (const auto& c : cases) {
        DroppedFolder folder;
        folder.Begin();
        EXPECT_EQ(folder.Add(c.path, &byte, 1), c.kept != nullptr) << c.path;
        folder.Finish();
        const auto files = folder.Take();
        ASSERT_TRUE(files) << c.path;
        if (!c.kept) {
            EXPECT_TRUE(files->empty()) << c.path;
            continue;
        }
        ASSERT_EQ(files->size(), 1u) << c.path;
        EXPECT_EQ((*files)[0].first, c.kept);
        EXPECT_EQ((*files)[0].second, std::vector<uint8_t>{7});
    }
}

TEST(WebData, FolderIsCappedInFilesAndBytes) {
    DroppedFolder folder;
    folder.Begin();
    for (size_t i = 0; i < kMaxDroppedFiles; ++i)
        ASSERT_TRUE(folder.Add(std::to_string(i), nullptr, 0));
    EXPECT_FALSE(folder.Add("one-more", nullptr, 0));

    folder.Begin();  // forgets the files so far
    const std::vector<uint8_t> big(kMaxDroppedBytes / 2 + 1);
    EXPECT_TRUE(folder.Add("a", big.data(), big.size()));
    EXPECT_FALSE(folder.Add("b", big.data(), big.size()));
    EXPECT_TRUE(folder.Add("c", big.data(), kMaxDroppedBytes - big.size()));
    EXPECT_FALSE(folder.Add("d", big.data(), 1));
    EXPECT_FALSE(folder.Add("e", nullptr, 1));  // bytes promised, none given
    folder.Finish();
    const auto files = folder.Take();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[0].first, "a");
    EXPECT_EQ((*files)[1].first, "c");
}

TEST(WebData, FinishedFolderIsHandedOverOnce) {
    DroppedFolder folder;
    EXPECT_FALSE(folder.Waiting());
    EXPECT_FALSE(folder.Take());
    const uint8_t byte = 1;
    folder.Begin();
    ASSERT_TRUE(folder.Add("kvor.GDM", &byte, 1));
    EXPECT_FALSE(folder.Waiting());  // not complete yet
    folder.Finish();
    EXPECT_TRUE(folder.Waiting());
    EXPECT_TRUE(folder.Take());
    EXPECT_FALSE(folder.Waiting());
    EXPECT_FALSE(folder.Take());
}

}  // namespace
}  // namespace zb
