// The next-scene command is an exact jump: issued in the middle of each scene of a paced run,
// it lands on the first retrace of the scene that follows, and every frame from there is the
// frame a run started at that scene (--start-at, headless) shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "backends/common/headless_audio.h"
#include "backends/headless/headless_frontend.h"
#include "bridge/openmpt_bridge.h"
#include "platform/datadir.h"
#include "platform/trace.h"
#include "session/session.h"

namespace zb::test {
namespace {

// The retrace frame of a scene at which the command is issued; the frames from a landing up to
// there are compared.
constexpr int kIssueAt = 40;
constexpr size_t kCompared = kIssueAt;

struct Frame {
    uint64_t retrace;
    uint64_t hash;
    bool operator==(const Frame&) const = default;
};

void PrintTo(const Frame& f, std::ostream* os) {
    *os << f.retrace << " frame " << std::hex << f.hash << std::dec;
}

// Every retrace frame shown, with its hash.
class HashSink final : public FrameSink {
  public:
    bool Wants(uint64_t retrace) const override { return retrace != 0; }
    void Take(const Picture& pic, uint64_t retrace) override {
        frames.push_back({retrace, PictureHash(pic)});
    }
    std::vector<Frame> frames;
};

// A paced front end whose clock moves only when the session sleeps: it asks for the next scene
// at the kIssueAt-th retrace frame of every scene it is shown, but for the last.
class JumpingFront final : public Frontend {
  public:
    bool RealTime() const override { return true; }
    int64_t NowNs() override { return now_ns_; }
    void SleepUntilNs(int64_t ns) override { now_ns_ = std::max(now_ns_, ns); }
    void WaitForEvents(int ms) override { now_ns_ += int64_t{ms} * 1'000'000; }
    void Poll(FrontInput& input) override {
        if (jump_) input.commands.push_back({Command::NextScene});
        jump_ = false;
    }
    bool WantsRetraceFrame(uint64_t) const override { return true; }
    bool ShowsEveryFrame() const override { return false; }
    void Present(const Picture&, const FrameFacts& facts) override {
        if (facts.retrace == 0) return;
        const std::string scene(facts.scene);
        if (scene != scene_) {
            scene_ = scene;
            shown_in_scene_ = 0;
            landings.emplace_back(scene, facts.retrace);
        }
        if (++shown_in_scene_ == kIssueAt && scene != "EndScene") {
            jump_ = true;
            issued.push_back(facts.retrace);
        }
    }
    // The sound as a recording has it: rendered in step, held back while not heard.
    AudioDevice* Audio() override { return audio_.get(); }
    void SetSound(bool heard, bool, bool, double) override { audio_->HoldOutput(!heard); }

    std::vector<std::pair<std::string, uint64_t>> landings;  // scene, its first retrace shown
    std::vector<uint64_t> issued;                            // the retraces the command came at

  private:
    int64_t now_ns_ = 1'000'000'000;
    std::string scene_;
    int shown_in_scene_ = 0;
    bool jump_ = false;
    std::unique_ptr<HeadlessAudioDevice> audio_ = MakeHeadlessAudioDevice();
};

SessionOptions RunInto(HashSink& sink) {
    SessionOptions opt;
    opt.clock_ms = 12 * 3600 * 1000;
    opt.seed = 1;
    std::string error;
    opt.keys = *ParseKeyScript("1,x,x,x", error);
    opt.machine.data = [] { return MakeBuiltinPackSource(); };
    opt.sinks = {&sink};
    return opt;
}

TEST(NextScene, LandsOnTheFirstRetraceOfTheNextSceneFrameForFrame) {
    InstallOpenMptBridge();
    HashSink jumped;
    JumpingFront front;
    {
        Session session(front, RunInto(jumped));
        EXPECT_EQ(session.Run(), 0);
    }
    // Shown from the dot cloud on; every scene after it reached by the command.
    std::vector<std::string> scenes;
    for (const auto& [scene, retrace] : front.landings) scenes.push_back(scene);
    EXPECT_EQ(scenes, (std::vector<std::string>{"DotCloudScene", "LogoScene", "TypewriterPanel",
                                                "FireDotsScene", "GreetingsScene", "WobbleScene",
                                                "RotozoomScene", "EndScene"}));
    ASSERT_EQ(front.issued.size() + 1, front.landings.size());

    for (size_t i = 1; i < front.landings.size(); ++i) {
        const auto& [scene, landed] = front.landings[i];
        SCOPED_TRACE(scene);
        HashSink started;
        auto audio = MakeHeadlessAudioDevice();
        HeadlessAudioDevice* held = audio.get();
        HeadlessFrontend headless(std::move(audio), held);
        SessionOptions opt = RunInto(started);
        std::string error;
        opt.start = *StartPoint::Parse(scene, error);
        {
            Session session(headless, std::move(opt));
            EXPECT_EQ(session.Run(), 0);
        }
        ASSERT_GE(started.frames.size(), kCompared);
        EXPECT_EQ(started.frames.front().retrace, landed) << "not the scene's first retrace";
        // In the jumped run: the frame the command came at, then at once the first frame of the
        // next scene, then the same frames as the run that starts there.
        size_t at = 0;
        while (at < jumped.frames.size() && jumped.frames[at].retrace != front.issued[i - 1]) ++at;
        ASSERT_LT(at + kCompared, jumped.frames.size());
        const std::vector<Frame> after(jumped.frames.begin() + long(at) + 1,
                                       jumped.frames.begin() + long(at + 1 + kCompared));
        const std::vector<Frame> want(started.frames.begin(),
                                      started.frames.begin() + long(kCompared));
        EXPECT_EQ(after, want);
    }
}

}  // namespace
}  // namespace zb::test
