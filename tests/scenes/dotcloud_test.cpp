// The dot-cloud scene: the pixel tests and colours of each motion, the frame counts of its
// parts, and what a key does in each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "cloud_fixture.h"
#include "display/palette.h"
#include "runtime/show_state.h"
#include "scenes/dotcloud.h"

namespace zb::test {
namespace {

uint8_t& Pixel(int x, int y) {
    return Screen().seg[y * 320 + x];
}

bool AllWhite(const Palette& p) {
    return std::all_of(p.begin(), p.end(), [](uint8_t c) { return c == 63; });
}

// Sets how long a fade to white lasts: the fade ends once this darkest component has climbed to
// 63.
int MinComponent(const Palette& p) {
    return *std::min_element(p.begin(), p.end());
}

// Dots placed by hand, the angles 0, the rest of the cloud parked below the screen.
class DotStepTest : public CloudTest {
  protected:
    // The remembered screen positions are parked along with the points, because a step first
    // erases a dot at its old position and could otherwise clear a pixel that a test has planted.
    DotStepTest() {
        gTitle.CloudPoints.fill(CloudPoint{0, -200, 0});  // row 300: never drawn, never erased
        gDotCloud.CloudScreenX.fill(170);
        gDotCloud.CloudScreenY.fill(300);
    }
    // Runs a single step, since a last frame of 0 means frame 0 alone. With the angles at 0 a
    // point is not turned, so (X, Y, 0) lands on (170 - X, 100 - Y).
    void Frame(bool behind) {
        gTitle.CloudAngleX = gTitle.CloudAngleY = gTitle.CloudAngleZ = 0;
        if (behind) {
            CloudSpinBehind(0);
        } else {
            CloudSpin(0);
        }
    }
    static int NonZeroPixels() {
        return static_cast<int>(std::count_if(Screen().seg, Screen().seg + kFrameBytes,
                                              [](uint8_t b) { return b != 0; }));
    }
};

// The colour is Z + 10 held to 1..50, with 192 added behind the storm: Z -8 gives 2, Z 109 is cut
// to 50, and Z -90 behind gives 192 + 1 = 193. A dot in front is drawn over values up to 50, so 51
// stays. One behind is drawn over 0 and over 192 and up, so 5 and 191 stay.
TEST_F(DotStepTest, DrawTestAndColour) {
    struct Case {
        bool behind;
        uint8_t under;
        int16_t z;
        uint8_t shown;
    };
    const Case cases[] = {
        {false, 0, 0, 10},   {false, 50, 0, 10},  {false, 51, 0, 51},  {false, 255, 0, 255},
        {false, 0, -90, 1},  {false, 0, -8, 2},   {false, 0, 40, 50},  {false, 0, 109, 50},
        {true, 0, 0, 202},   {true, 5, 0, 5},     {true, 191, 0, 191}, {true, 192, 0, 202},
        {true, 250, 0, 202}, {true, 0, -90, 193}, {true, 0, 109, 242},
    };
    for (const Case& c : cases) {
        ClearBuffer(Screen(), kFrameBytes);
        // Dot 0 still remembers (170, 100) from the case before, and its erase could turn the
        // planted value to 0 before the draw test sees it.
        gDotCloud.CloudScreenY[0] = 300;
        Pixel(170, 100) = c.under;
        gTitle.CloudPoints[0] = {0, 0, c.z};  // projects onto the centre for any Z
        Frame(c.behind);
        EXPECT_EQ(Pixel(170, 100), c.shown)
            << "behind " << c.behind << " under " << int(c.under) << " z " << c.z;
        EXPECT_EQ(gDotCloud.CloudScreenX[0], 170);
        EXPECT_EQ(gDotCloud.CloudScreenY[0], 100);
    }
}

// The erase goes by the value found, not by who wrote it: in front, values up to 50 become 0 and
// 51 stays; behind, 193 becomes 0 and 191 stays.
TEST_F(DotStepTest, EraseTest) {
    struct Case {
        bool behind;
        uint8_t found;  // what the old position holds when the dot moves on
        uint8_t left;
    };
    const Case cases[] = {{false, 10, 0}, {false, 50, 0}, {false, 51, 51},  {false, 200, 200},
                          {true, 193, 0}, {true, 255, 0}, {true, 191, 191}, {true, 60, 60}};
    for (const Case& c : cases) {
        ClearBuffer(Screen(), kFrameBytes);
        gTitle.CloudPoints[0] = {0, 0, 0};
        Frame(c.behind);
        Pixel(170, 100) = c.found;
        gTitle.CloudPoints[0] = {10, 10, 0};  // to (160, 90)
        Frame(c.behind);
        EXPECT_EQ(Pixel(170, 100), c.left) << "behind " << c.behind << " found " << int(c.found);
        EXPECT_NE(Pixel(160, 90), 0);
    }
}

// The cases sit on both sides of each border: X 170 gives column 0 and X -149 column 319, Y 100
// gives row 0 and Y -79 row 179. The position is stored even when the dot is not drawn.
TEST_F(DotStepTest, DotsStayInsideRows0To179) {
    struct Case {
        int16_t x, y;
        bool drawn;
    };
    // A point (X, Y, 0) lands on (170 - X, 100 - Y).
    const Case cases[] = {{171, 0, false},  {170, 0, true}, {-149, 0, true},
                          {-150, 0, false}, {0, -79, true}, {0, -80, false},
                          {0, -99, false},  {0, 100, true}, {0, 101, false}};
    for (const Case& c : cases) {
        ClearBuffer(Screen(), kFrameBytes);
        gTitle.CloudPoints[0] = {c.x, c.y, 0};
        Frame(false);
        const int sx = 170 - c.x, sy = 100 - c.y;
        EXPECT_EQ(gDotCloud.CloudScreenX[0], sx);
        EXPECT_EQ(gDotCloud.CloudScreenY[0], sy);
        EXPECT_EQ(NonZeroPixels(), c.drawn ? 1 : 0) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(Pixel(sx, sy), 10);
        }
        gDotCloud.CloudScreenY[0] = 300;  // nothing to erase in the next case
    }
}

// Dots are handled one after another in index order, erase then draw, not in two passes over the
// cloud, so a dot can lose its fresh pixel to a later dot's erase.
TEST_F(DotStepTest, LaterDotsEraseAndOverwriteEarlierOnes) {
    gTitle.CloudPoints[0] = {10, 10, 0};  // (160, 90)
    gTitle.CloudPoints[1] = {20, 20, 0};  // (150, 80)
    Frame(false);
    ASSERT_EQ(Pixel(150, 80), 10);
    // Dot 1 moves onto dot 2's old place; dot 2's erase then takes it away.
    gTitle.CloudPoints[0] = {20, 20, 0};
    gTitle.CloudPoints[1] = {30, 30, 0};
    Frame(false);
    EXPECT_EQ(Pixel(150, 80), 0);
    EXPECT_EQ(Pixel(160, 90), 0);
    EXPECT_EQ(Pixel(140, 70), 10);

    ClearBuffer(Screen(), kFrameBytes);
    gTitle.CloudPoints[0] = {0, 0, 0};
    gTitle.CloudPoints[1] = {0, 0, 20};
    Frame(false);
    EXPECT_EQ(Pixel(170, 100), 30);
}

// CloudEnding is cleared before the frame loop, so a call that runs no frame still resets it.
TEST_F(DotStepTest, NegativeLastFrameDrawsNothing) {
    gDotCloud.CloudEnding = true;
    EXPECT_EQ(Retraces([] { CloudSpin(-1); }), 0u);
    EXPECT_FALSE(gDotCloud.CloudEnding);
    EXPECT_EQ(Retraces([] { CloudSpinBehind(-5); }), 0u);
}

// The cloud as the title screen leaves it (seed 1).
class MotionTest : public CloudTest {
  protected:
    MotionTest() {
        gTitle.CloudSeed = 1;
        PrepareDotCloud();
        GetPalette(start_palette);
    }
    // Retrace number of frame `frame` (from 0) of a motion that starts now.
    uint64_t RetraceOfFrame(int frame) const { return machine.retraces + 1 + frame; }

    Palette start_palette{};
};

TEST_F(MotionTest, FlyInRuns1031FramesFromAFarSmallCloud) {
    bool checked = false;
    host.on_retrace = [&](Machine&, uint64_t n) {
        // Frame 0 stores its positions after its own retrace, so retrace 2 is the first at which
        // they can be read.
        if (n != 2) return;
        checked = true;
        for (int i = 0; i < kCloudDots; ++i) {  // drawn at distance 9963
            EXPECT_NEAR(gDotCloud.CloudScreenX[i], 170, 4) << i;
            EXPECT_NEAR(gDotCloud.CloudScreenY[i], 100, 4) << i;
        }
    };
    EXPECT_EQ(Retraces(CloudFlyIn), 1031u);
    EXPECT_TRUE(checked);
    // One angle step per frame.
    EXPECT_EQ(gTitle.CloudAngleX, 1031 % 256);
    EXPECT_EQ(gTitle.CloudAngleY, 1031 % 256);
    // The angles are bytes that wrap at 256, so 1031 steps leave X and Y at 7. Z counts down from
    // 6 to 6 - 1031 = -1025, which is 255 as a byte.
    EXPECT_EQ(gTitle.CloudAngleZ, static_cast<uint8_t>(6 - 1031));
}

TEST_F(MotionTest, KeyEndsTheFlyInAfterItsFrame) {
    host.keys_at_retrace.emplace(RetraceOfFrame(9), KeyWordForChar('q'));
    EXPECT_EQ(Retraces(CloudFlyIn), 10u);
    EXPECT_TRUE(KeyAvailable());  // left for the scene to discard
}

// Frames 641..704 are 64 steps: a component at 0 needs 63 of them to reach 63, and the last one
// finds the palette white and returns. That makes 641 + 64 = 705 retraces, short of the 750 asked
// for.
TEST_F(MotionTest, SpinWhitensFromFrame641AndReturnsAt704) {
    ASSERT_EQ(MinComponent(start_palette), 0);
    host.keep_dac = true;
    // Entry k of dac_at_retrace belongs to retrace k + 1, so entry first + f is the DAC at the
    // retrace of frame f. A frame changes the palette after its retrace, so the step of frame 641
    // first shows at first + 642.
    const uint64_t first = machine.retraces;
    EXPECT_EQ(Retraces([] { CloudSpin(750); }), 705u);
    Palette dac;
    GetPalette(dac);
    EXPECT_TRUE(AllWhite(dac));
    EXPECT_TRUE(gDotCloud.CloudEnding);
    ASSERT_GE(host.dac_at_retrace.size(), first + 643);
    EXPECT_EQ(host.dac_at_retrace[first + 641], start_palette);  // frame 641 begins unchanged
    EXPECT_NE(host.dac_at_retrace[first + 642], start_palette);
}

// The key brings the ending forward: frames 0..100 run unfaded, then 64 whitening frames follow,
// and 101 + 64 = 165.
TEST_F(MotionTest, KeyAtFrame100WhitensFrom101) {
    host.keys_at_retrace.emplace(RetraceOfFrame(100), KeyWordForChar(' '));
    host.keep_dac = true;
    const uint64_t first = machine.retraces;
    EXPECT_EQ(Retraces([] { CloudSpin(750); }), 165u);  // frames 0..164
    EXPECT_EQ(host.dac_at_retrace[first + 101], start_palette);
    EXPECT_NE(host.dac_at_retrace[first + 102], start_palette);
    EXPECT_TRUE(KeyAvailable());
}

TEST_F(MotionTest, SpinAroundThePresentsStopsAfterFrame611Unfaded) {
    gDotCloud.PresentsShown = true;
    EXPECT_EQ(Retraces([] { CloudSpin(720); }), 612u);
    Palette dac;
    GetPalette(dac);
    EXPECT_EQ(dac, start_palette);
}

// Frame 20 notices the key and frame 21 is the last, against 64 further frames when PresentsShown
// is clear.
TEST_F(MotionTest, KeyDuringThePresentsSpinStopsOneFrameLater) {
    gDotCloud.PresentsShown = true;
    host.keys_at_retrace.emplace(RetraceOfFrame(20), KeyWordForChar('a'));
    EXPECT_EQ(Retraces([] { CloudSpin(720); }), 22u);
}

TEST_F(MotionTest, FallEndsWhenEveryDotIsBelowRow199) {
    // Angles other than 0 give the check its point: the fall has to place the dots unturned,
    // whatever the spin before it left behind.
    gTitle.CloudAngleX = 37;
    gTitle.CloudAngleY = 90;
    gTitle.CloudAngleZ = 201;
    const auto unturned = gTitle.CloudPoints;
    const uint64_t first = machine.retraces + 1;
    host.on_retrace = [&](Machine&, uint64_t n) {
        if (n == first + 1) {  // frame 0 placed every dot at its unturned position
            for (int i = 0; i < kCloudDots; ++i) {
                int16_t sx, sy;
                ProjectPoint(sx, sy, unturned[i].X, unturned[i].Y, unturned[i].Z);
                EXPECT_EQ(gDotCloud.CloudScreenX[i], sx + 170) << i;
                EXPECT_EQ(gDotCloud.CloudScreenY[i], sy + 100) << i;
            }
        }
        if (n > first) {  // another frame only while some dot is still on a row up to 199
            EXPECT_TRUE(std::any_of(gDotCloud.CloudScreenY.begin(), gDotCloud.CloudScreenY.end(),
                                    [](int16_t y) { return y <= 199; }))
                << n;
        }
    };
    const uint64_t frames = Retraces(CloudFall);
    EXPECT_GT(frames, 10u);
    EXPECT_TRUE(std::all_of(gDotCloud.CloudScreenY.begin(), gDotCloud.CloudScreenY.end(),
                            [](int16_t y) { return y >= 200; }));
    EXPECT_TRUE(
        std::all_of(Screen().seg, Screen().seg + kFrameBytes, [](uint8_t b) { return b == 0; }));
}

// A dot drops by 1, and by 1 more for each of the rows 40, 70, 100, 140 and 170 it has passed: row
// 40 gives 1, row 120 gives 4 and row 171 gives 6. Y points up, so falling lowers it.
TEST_F(MotionTest, FallSpeedFollowsTheScreenRow) {
    std::array<CloudPoint, kCloudDots> before{};
    host.on_retrace = [&](Machine&, uint64_t) {
        for (int i = 0; i < kCloudDots && machine.retraces > 1; ++i) {
            const int row = gDotCloud.CloudScreenY[i];
            const int drop = before[i].Y - gTitle.CloudPoints[i].Y;
            EXPECT_EQ(drop, 1 + (row > 40) + (row > 70) + (row > 100) + (row > 140) + (row > 170));
        }
        before = gTitle.CloudPoints;
    };
    CloudFall();
}

// The key is noticed inside the loop over the dots, after dot 0 has moved, so the frame is left
// half done and the dots from index 1 on keep their Y.
TEST_F(MotionTest, KeyDuringTheFallLeavesTheLaterDotsOfThatFrame) {
    std::array<CloudPoint, kCloudDots> before_frame3{};
    const uint64_t frame3 = RetraceOfFrame(3);
    host.keys_at_retrace.emplace(frame3, KeyWordForChar('k'));
    host.on_retrace = [&](Machine&, uint64_t n) {
        if (n == frame3) before_frame3 = gTitle.CloudPoints;
    };
    EXPECT_EQ(Retraces(CloudFall), 4u);
    EXPECT_LT(gTitle.CloudPoints[0].Y, before_frame3[0].Y);
    for (int i = 1; i < kCloudDots; ++i)
        EXPECT_EQ(gTitle.CloudPoints[i].Y, before_frame3[i].Y) << i;
}

// The spin behind the storm whitens a palette that starts at StormPalette; how many frames
// that takes depends on its darkest component.
struct StormCase {
    const char* name;
    Rgb8 (*colour)(int);
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const StormCase& c, std::ostream* os) {
    *os << c.name;
}

class SpinBehindTest : public CloudTest, public ::testing::WithParamInterface<StormCase> {};

TEST_P(SpinBehindTest, EndsWhenTheStormPaletteIsWhite) {
    SetTitleFiles(GetParam().colour);
    gTitle.CloudSeed = 5;
    TitleScreen();
    SetPalette(gShow.StormPalette);
    // Frames 0..610 are 611. A darkest component of 0 then takes 64 more, 675 in total, while a
    // darkest of 2 would take 62 and give 673.
    const int darkest = MinComponent(gShow.StormPalette);
    // The ending starts at frame 610; each later frame brightens once, and the frame that
    // finds everything white returns.
    EXPECT_EQ(Retraces([] { CloudSpinBehind(720); }), uint64_t(611 + 64 - darkest));
    Palette dac;
    GetPalette(dac);
    EXPECT_TRUE(AllWhite(dac));
}

INSTANTIATE_TEST_SUITE_P(StormPalettes, SpinBehindTest,
                         ::testing::Values(StormCase{"storm", &StormColour},
                                           StormCase{"bright_storm", &BrightStormColour}),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole scene after the title screen, with a storm picture of blocks of colours 100..149.
class SceneTest : public CloudTest {
  protected:
    // Retraces of the parts when no key is pressed. kBehind is 611 + 64 - 0, because the storm
    // colours used here include a red of 0.
    static constexpr uint64_t kFlyIn = 1031, kSpin = 705, kBehind = 675, kPresents = 612;

    SceneTest() {
        SetTitleFiles(StormColour);
        gTitle.CloudSeed = 3;
        TitleScreen();
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                // Blocks of 8 x 8 alternate between 0, where dots may show, and 100..149, where
                // they may not. That range lies between the dot colours 1..50 and 193..242, so a
                // value tells picture from dot.
                gShow.StormPicture[y * 320 + x] =
                    ((x / 8 + y / 8) % 2) ? static_cast<uint8_t>(100 + x % 50) : 0;
            }
        }
        FlushKeyboard();
        cloud = gTitle.CloudPoints;
    }
    // Frames of the fall of this cloud, run again from its starting points.
    uint64_t FallFrames() {
        // Restoring the points is enough, as the fall does not depend on the angles. The callback
        // goes because its checks expect the retrace numbers of the whole scene.
        gTitle.CloudPoints = cloud;
        host.on_retrace = nullptr;
        return Retraces(CloudFall);
    }
    static bool DotsOnlyOverBlack(int max_colour) {
        const uint8_t* s = Screen().seg;
        for (int p = 0; p < kFrameBytes; ++p) {
            if (s[p] > max_colour || (p >= 180 * 320 && s[p] != 0)) return false;
        }
        return true;
    }

    std::array<CloudPoint, kCloudDots> cloud{};
};

TEST_F(SceneTest, RunsItsPartsInOrder) {
    // The storm part begins at retrace 1031 + 705 + 1 = 1737 and the presents part at 1737 + 675 =
    // 2412. At both, the new picture is up and no dot has been drawn on it yet.
    const uint64_t behind_start = kFlyIn + kSpin + 1;
    const uint64_t presents_start = behind_start + kBehind;
    std::vector<uint8_t> storm(gShow.StormPicture, gShow.StormPicture + kFrameBytes);
    std::vector<uint8_t> presents_screen(kFrameBytes, 0);
    const std::vector<uint8_t> presents = PresentsBytes();
    for (int row = 0; row < 22; ++row) {
        for (int col = 0; col < 180; ++col) {
            const uint8_t b = presents[row * 180 + col];
            // The stored rows run bottom up: row 0 goes to screen row 92 and row 21 to row 71, in
            // columns 80..259. Bytes of 64 leave the ground black.
            if (b != 64) presents_screen[(92 - row) * 320 + 80 + col] = b;
        }
    }
    int failures = 0;
    host.on_retrace = [&](Machine& m, uint64_t n) {
        const uint8_t* s = m.vga.graphics.get();
        bool ok = true;
        if (n >= 2 && n < behind_start) {
            ok = DotsOnlyOverBlack(50);
        } else if (n == behind_start) {
            ok = std::equal(storm.begin(), storm.end(), s) && m.vga.dac.rgb == gShow.StormPalette;
        } else if (n > behind_start && n < presents_start) {
            for (int p = 0; p < kFrameBytes && ok; ++p) {
                ok = storm[p] != 0 ? s[p] == storm[p]
                                   : (s[p] == 0 || (p < 180 * 320 && s[p] >= 193 && s[p] <= 242));
            }
        } else if (n == presents_start) {
            ok = std::equal(presents_screen.begin(), presents_screen.end(), s) &&
                 m.vga.dac.rgb == gShow.PresentsPalette;
        } else if (n > presents_start && n <= presents_start + kPresents) {
            for (int p = 0; p < kFrameBytes && ok; ++p) {
                ok = presents_screen[p] != 0 ? s[p] == presents_screen[p]
                                             : (s[p] <= 50 && (p < 180 * 320 || s[p] == 0));
            }
        }
        // Five failures are printed and later ones just counted, so a lasting mistake does not
        // flood the log.
        if (!ok && ++failures <= 5) ADD_FAILURE() << "screen wrong at retrace " << n;
    };
    const uint64_t total = Retraces(DotCloudScene);

    EXPECT_TRUE(
        std::all_of(Screen().seg, Screen().seg + kFrameBytes, [](uint8_t b) { return b == 0; }));
    Palette dac;
    GetPalette(dac);
    EXPECT_EQ(dac, gShow.PresentsPalette);
    EXPECT_EQ(gShow.StormPicture, nullptr);
    EXPECT_EQ(gShow.PresentsPixels, nullptr);
    EXPECT_EQ(machine.heap.LiveBlocks(), 1u);  // gShow.BackBuffer only
    EXPECT_FALSE(KeyAvailable());

    // FallFrames redraws the screen and moves the points, so it has to come after the checks of
    // the final state. The four parts before the fall add up to 3023.
    EXPECT_EQ(total, kFlyIn + kSpin + kBehind + kPresents + FallFrames() + 64);
}

TEST_F(SceneTest, KeyEndsOnlyThePartItIsPressedIn) {
    // A key at the 10th fly-in frame, one at the 3rd frame of the fall.
    const uint64_t fall_start = 10 + kSpin + kBehind + kPresents + 1;
    // The fly-in leaves this key in the buffer. The spin still runs its full 705 frames, so the
    // scene must empty the buffer between the two parts.
    host.keys_at_retrace.emplace(10, KeyWordForChar('1'));
    // fall_start is 10 + 705 + 675 + 612 + 1 = 2003, so this key arrives at retrace 2005 and the
    // scene ends at 2069.
    host.keys_at_retrace.emplace(fall_start + 2, KeyWordForChar('2'));
    // The fade to white follows the interrupted fall at once.
    EXPECT_EQ(Retraces(DotCloudScene), fall_start + 2 + 64);
    EXPECT_FALSE(KeyAvailable());
}

// The title and the scene on the pictures of the built-in pack (seed 1, as in the show's
// reference run).
TEST_F(CloudTest, BuiltInPackPartsAddUp) {
    machine.dos.source = MakeBuiltinPackSource();
    gTitle.CloudSeed = 1;
    TitleScreen();
    FlushKeyboard();
    const int darkest = MinComponent(gShow.StormPalette);
    const auto cloud = gTitle.CloudPoints;
    const uint64_t total = Retraces(DotCloudScene);
    gTitle.CloudPoints = cloud;
    const uint64_t fall = Retraces(CloudFall);
    RecordProperty("storm_darkest_component", darkest);
    RecordProperty("fall_frames", static_cast<int>(fall));
    EXPECT_EQ(total, 1031 + 705 + (611 + 64 - darkest) + 612 + fall + 64);
}

}  // namespace
}  // namespace zb::test
