// When a start point is reached, fed as a host feeds it, and the keys that answer blocked reads
// before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/keyscript.h"
#include "session/start_point.h"

namespace zb {
namespace {

// Feeds `events` ("R": WaitRetrace call R begins, "+Name"/"-Name": a scene begins/ends) and
// returns the index of the event at which the start point was reached (-1: never).
int ReachedAt(StartPoint p, const std::vector<std::string>& events) {
    int at = -1;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        if (e[0] == '+' || e[0] == '-') {
            p.SceneChanged(e.substr(1), e[0] == '+');
        } else if (p.RetraceBegins(std::stoull(e))) {
            EXPECT_EQ(at, -1) << "reached twice";
            at = static_cast<int>(i);
        }
    }
    return at;
}

TEST(StartPoint, IsReachedWhenTheRetraceOrTheScenesFirstRetraceBegins) {
    const std::vector<std::string> show = {"+SoundSetup",
                                           "-SoundSetup",
                                           "+TitleScreen",
                                           "1",
                                           "2",
                                           "-TitleScreen",
                                           "+LogoScene",
                                           "3",
                                           "+TypewriterPanel",
                                           "4",
                                           "-TypewriterPanel",
                                           "5",
                                           "-LogoScene",
                                           "+ShutDown",
                                           "-ShutDown"};
    struct Case {
        const char* arg;
        int at;
    };
    for (const Case c : {Case{"1", 3}, Case{"2", 4}, Case{"5", 11}, Case{"6", -1},
                         Case{"SoundSetup", 3}, Case{"titlescreen", 3}, Case{"LogoScene", 7},
                         Case{"typewriterpanel", 9}, Case{"ShutDown", -1}, Case{"EndScene", -1}}) {
        SCOPED_TRACE(c.arg);
        std::string error;
        const auto p = StartPoint::Parse(c.arg, error);
        ASSERT_TRUE(p) << error;
        EXPECT_FALSE(p->Reached());
        EXPECT_EQ(ReachedAt(*p, show), c.at);
    }
    // No start point: shown from the start.
    EXPECT_TRUE(StartPoint().Reached());
    EXPECT_EQ(ReachedAt(StartPoint(), show), -1);
}

TEST(StartPoint, DefaultKeysAnswerTheMenusThenOneForAnyFurtherRead) {
    StartPoint p;
    std::vector<uint16_t> got;
    for (int i = 0; i < 7; ++i) got.push_back(p.NextDefaultKey());
    const uint16_t one = *ParseKeyName("1"), x = *ParseKeyName("x");
    EXPECT_EQ(got, (std::vector<uint16_t>{one, x, x, x, one, one, one}));
}

TEST(StartPoint, UnreachedIsReportedOnce) {
    std::string error;
    auto p = StartPoint::Parse("10", error);
    ASSERT_TRUE(p);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(p->ReportIfUnreached());
    EXPECT_TRUE(p->ReportIfUnreached());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zembrola: the show ended before the start point\n");
    p->RetraceBegins(10);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(p->ReportIfUnreached());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace zb
