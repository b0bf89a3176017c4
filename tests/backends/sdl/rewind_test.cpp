#include "backends/sdl/sdl_rewind.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

// A run as the show makes it: menus and title before any retrace wait, then scenes, one of
// them nested in another.
SceneStarts ShowStarts() {
    SceneStarts s;
    s.Begins("SoundSetup", 0);
    s.Begins("TitleScreen", 0);
    s.Begins("DotCloudScene", 99);
    s.Begins("LogoScene", 1000);
    s.Begins("TypewriterPanel", 1500);
    s.Begins("FireDotsScene", 3000);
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
        {50, 0},       // in the title (it began before any retrace wait)
        {100, 0},      // the dot cloud's first frame: too recent, so the scene before it
        {400, 100},    // well into the dot cloud: its first frame
        {1001, 100},   // the logo just began: the dot cloud
        {1300, 1001},  // the logo
        {1560, 1001},  // the panel began 59 retraces ago: the logo
        {1571, 1501},  // the panel, a second in
        {9000, 3001},  // the last scene seen
    };
    for (const Case& c : cases) EXPECT_EQ(s.Target(c.now, kGrace), c.target) << c.now;
    EXPECT_EQ(s.NameAt(1501), "TypewriterPanel");
    EXPECT_EQ(s.NameAt(1502), "");
}

TEST(SceneStarts, AnEmptyListGoesToTheStart) {
    SceneStarts s = ShowStarts();
    s.Clear();
    EXPECT_EQ(s.Target(5000, 70), 0u);
}

}  // namespace
}  // namespace zb
