#include "session/scene_starts.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

// A run as the show makes it: menus and title before any retrace wait, then scenes, one of
// them nested in another.
SceneStarts ShowStarts() {
    SceneStarts s;
    s.Begins("SoundSetup", 0);
    s.Begins("TitleScreen", 0);
    s.Begins("DotCloudScene", 0);
    s.Begins("LogoScene", 3187);
    s.Begins("TypewriterPanel", 3500);
    s.Begins("FireDotsScene", 5000);
    return s;
}

TEST(SceneStarts, RewindGoesToTheSceneStartOrTheOneBefore) {
    const SceneStarts s = ShowStarts();
    constexpr uint64_t kGrace = 70;
    struct Case {
        uint64_t now;
        uint64_t target;
    } const cases[] = {
        {0, 0},        // still in the menus: the start of the run
        {1, 0},        // the dot cloud's first frame: too recent, so the menus again
        {69, 0},       //
        {400, 1},      // well into the dot cloud: its first frame (the menus' keys replayed)
        {3188, 1},     // the logo just began: the dot cloud
        {3300, 3188},  // the logo
        {3560, 3188},  // the panel began 59 retraces ago: the logo
        {3571, 3501},  // the panel, a second in
        {9000, 5001},  // the last scene seen
    };
    for (const Case& c : cases) EXPECT_EQ(s.Target(c.now, kGrace), c.target) << c.now;
    EXPECT_EQ(s.NameAt(0), "SoundSetup");
    EXPECT_EQ(s.NameAt(1), "DotCloudScene");
    EXPECT_EQ(s.NameAt(3501), "TypewriterPanel");
    EXPECT_EQ(s.NameAt(3502), "");
}

TEST(SceneStarts, AnEmptyListGoesToTheStart) {
    SceneStarts s = ShowStarts();
    s.Clear();
    EXPECT_EQ(s.Target(5000, 70), 0u);
}

}  // namespace
}  // namespace zb
