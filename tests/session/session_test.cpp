// The run's rules, against a fake front end: what a console read with no key buffered does
// (a key ready, due later, none; before and after the start point; virtual and paced time),
// the live-key gate, and the commands every front end maps its input to.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/headless/headless_frontend.h"
#include "bridge/openmpt_bridge.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/raster.h"
#include "platform/timing.h"
#include "program/short_show.h"
#include "runtime/state_reset.h"
#include "session/commands.h"
#include "session/session.h"
#include "session/start_point.h"
#include "support/run_program.h"

namespace zb::test {
namespace {

// A front end whose clock moves only when the session sleeps (paced) or never (virtual), and
// whose input is whatever the test queues.
class FakeFront final : public Frontend {
  public:
    explicit FakeFront(bool real_time) : real_time_(real_time) {}

    bool RealTime() const override { return real_time_; }
    int64_t NowNs() override { return now_ns; }
    void SleepUntilNs(int64_t ns) override {
        ++sleeps;
        if (ns > now_ns) now_ns = ns;
    }
    void WaitForEvents(int ms) override { now_ns += int64_t{ms} * 1'000'000; }
    void Poll(FrontInput& input) override {
        ++polls;
        input.resized = std::exchange(resized, false);
        input.keys.insert(input.keys.end(), keys.begin(), keys.end());
        keys.clear();
        input.commands.insert(input.commands.end(), commands.begin(), commands.end());
        commands.clear();
    }
    bool WantsRetraceFrame(uint64_t) const override { return real_time_; }
    bool ShowsEveryFrame() const override { return real_time_; }
    void Present(const Picture&, const FrameFacts& facts) override {
        presented.push_back(facts.retrace);
    }
    void ShowState(const ShowStatus& s) override { status = s; }
    bool SetFullscreen(bool on) override {
        if (!can_fullscreen) return false;
        fullscreen = on;
        return true;
    }
    bool Fullscreen() const override { return fullscreen; }
    int WindowScale() const override { return window_scale; }
    const Picture* Shown() const override { return has_shown ? &shown : nullptr; }
    AudioDevice* Audio() override { return nullptr; }
    void SetSound(bool h, bool p, bool m, double v) override {
        heard = h, paused = p, muted = m, volume = v;
    }

    int64_t now_ns = 1'000'000'000;
    int sleeps = 0;
    int polls = 0;
    std::vector<uint16_t> keys;
    std::vector<CommandPress> commands;
    std::vector<uint64_t> presented;
    ShowStatus status;
    bool heard = false, paused = false, muted = false;
    double volume = 0;
    bool resized = false;  // reported at the next poll
    bool can_fullscreen = true, fullscreen = false;
    int window_scale = 3;
    bool has_shown = false;
    Picture shown;

  private:
    bool real_time_;
};

constexpr uint16_t kKeyA = 0x1E61;
constexpr uint16_t kKeyB = 0x3062;

struct Fixture {
    Fixture(bool real_time, SessionOptions opt) : front(real_time), scope(machine) {
        ResetDemoState();
        session.emplace(front, std::move(opt));
        session->Attach(machine);
    }
    ~Fixture() { machine.host = nullptr; }
    FakeFront front;
    Machine machine;
    MachineScope scope;
    std::optional<Session> session;
};

KeyScript Timed(std::vector<LandedKey> keys) {
    return KeyScript{.initial = {}, .timed = std::move(keys)};
}

// What a blocked console read does next, in every case that matters for a replay.
TEST(Session, BlockedReadRule) {
    enum class Outcome { KeyReady, OneFramePassed, DefaultKey, NoMoreKeys };
    struct Case {
        const char* name;
        bool real_time;
        bool before_start;            // a start point not reached yet
        std::vector<LandedKey> keys;  // scripted, the machine at retrace 0, offset 1000 dots
        Outcome want;
        uint16_t want_word;  // the key in the buffer afterwards (0: none)
    };
    const Case cases[] = {
        {"a key due now", false, false, {{0, 500, kKeyA}}, Outcome::KeyReady, kKeyA},
        {"a key of a later retrace is pressed early",
         false,
         false,
         {{3, 0, kKeyA}},
         Outcome::KeyReady,
         kKeyA},
        {"a key due later in this retrace waits a frame",
         false,
         false,
         {{0, 300000, kKeyA}},
         Outcome::OneFramePassed,
         kKeyA},
        {"virtual time with no key left ends the run", false, false, {}, Outcome::NoMoreKeys, 0},
        {"before the start point the default key", false, true, {}, Outcome::DefaultKey, 0x0231},
        {"a scripted key still comes first",
         false,
         true,
         {{0, 500, kKeyB}},
         Outcome::KeyReady,
         kKeyB},
        {"paced time with no key waits a frame in real time",
         true,
         false,
         {},
         Outcome::OneFramePassed,
         0},
        {"paced, due later in this retrace",
         true,
         false,
         {{0, 300000, kKeyA}},
         Outcome::OneFramePassed,
         kKeyA},
        {"paced, before the start point: the default key, no sleep",
         true,
         true,
         {},
         Outcome::DefaultKey,
         0x0231},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptions opt;
        opt.keys = Timed(c.keys);
        if (c.before_start) opt.start = StartPoint::AtRetrace(5);
        Fixture f(c.real_time, opt);
        Machine& m = f.machine;
        m.now = 1000;
        const uint64_t frame_end = m.frame_base + kDotsPerFrame;
        const int sleeps = f.front.sleeps;
        if (c.want == Outcome::NoMoreKeys) {
            try {
                f.session->WaitForInput(m);
                ADD_FAILURE() << "the run should have ended";
            } catch (const ProgramExit& e) {
                EXPECT_EQ(e.code, 2);
            }
            continue;
        }
        f.session->WaitForInput(m);
        switch (c.want) {
            case Outcome::KeyReady:
            case Outcome::DefaultKey:
                EXPECT_LT(m.now, frame_end) << "no time passes for a key at hand";
                EXPECT_EQ(f.front.sleeps, sleeps);
                break;
            case Outcome::OneFramePassed:
                EXPECT_EQ(m.now, frame_end);
                EXPECT_EQ(f.front.sleeps > sleeps, c.real_time) << "only paced time sleeps";
                break;
            case Outcome::NoMoreKeys:
                break;
        }
        if (c.want_word != 0) {
            uint16_t word = 0;
            ASSERT_TRUE(m.keyboard.Pop(word));
            EXPECT_EQ(word, c.want_word);
        } else {
            EXPECT_TRUE(m.keyboard.Empty());
        }
    }
}

// Live keys land at the first event pump of a new point in time (machine time or retrace
// count), never at a second pump of the same point: a replay presses its keys at the first
// pump at or after their logged time, so that is where they must land.
TEST(Session, LiveKeysLandOnlyAtTheFirstPumpOfANewPoint) {
    struct Step {
        uint64_t advance;  // dots the machine moves before the pump
        std::vector<uint16_t> typed;
        size_t want_landed;  // keys landed after the pump, in all
    };
    struct Case {
        const char* name;
        bool before_start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a key typed lands at once at a new point", false, {{10, {kKeyA}, 1}}},
        {"a second pump at the same point holds the key",
         false,
         {{10, {}, 0}, {0, {kKeyA}, 0}, {0, {}, 0}, {5, {}, 1}}},
        {"keys typed together land together, in order", false, {{10, {kKeyA, kKeyB}, 2}}},
        {"keys typed before the start point reach no one", true, {{10, {kKeyA}, 0}, {10, {}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptions opt;
        if (c.before_start) opt.start = StartPoint::AtRetrace(100);
        Fixture f(true, opt);
        Machine& m = f.machine;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            m.now += step.advance;
            f.front.keys = step.typed;
            f.front.now_ns += 100'000'000;  // past any throttle of the fast part
            f.session->PumpEvents(m);
            const size_t in_buffer = (m.keyboard.tail - m.keyboard.head + 32) % 32 / 2;
            EXPECT_EQ(in_buffer, step.want_landed) << "after pump " << i + 1;
        }
    }
}

TEST(Session, PauseHoldsTheShowInThePumpAndStepRunsToTheNextRetrace) {
    int passes = 0;
    SessionOptions opt;
    FakeFront* front = nullptr;
    opt.while_paused = [&] {
        // Resume after a few passes of the paused pump.
        if (++passes == 3) front->commands.push_back({Command::Pause});
    };
    Fixture f(true, opt);
    front = &f.front;
    f.front.commands.push_back({Command::Pause});
    f.session->PumpEvents(f.machine);
    EXPECT_EQ(passes, 3);
    EXPECT_FALSE(f.front.paused);
    EXPECT_TRUE(f.front.heard);

    // A step: running on (silently) to the next retrace wait, then paused there with its
    // frame shown.
    f.front.commands.push_back({Command::Step});
    f.session->PumpEvents(f.machine);  // stepping: the pump returns at once
    EXPECT_FALSE(f.front.heard) << "a step is not heard";
    f.front.presented.clear();
    f.front.commands.push_back({Command::Pause});  // resumes from the pump the step ends in
    WaitVerticalRetrace();
    ASSERT_FALSE(f.front.presented.empty());
    EXPECT_EQ(f.front.presented.front(), 0u) << "the step's frame is shown as it ends";
    EXPECT_TRUE(f.front.heard);
}

TEST(Session, CommandsChangeWhatTheFrontEndShowsAndHears) {
    Fixture f(true, {});
    f.front.commands = {{Command::Mute}, {Command::Overlay}, {Command::VolumeDown}};
    f.session->PumpEvents(f.machine);
    EXPECT_TRUE(f.front.muted);
    EXPECT_TRUE(f.front.status.muted);
    EXPECT_TRUE(f.front.status.overlay);
    EXPECT_DOUBLE_EQ(f.front.volume, 0.9);
    EXPECT_EQ(f.front.status.note, "volume 90 %");
    // A held key repeats only the commands that go on when held (the step, the volume).
    f.front.commands = {{Command::Mute, true}, {Command::VolumeDown, true}};
    f.session->PumpEvents(f.machine);
    EXPECT_TRUE(f.front.muted);
    EXPECT_DOUBLE_EQ(f.front.volume, 0.8);
    f.front.commands = {{Command::Quit}};
    try {
        f.session->PumpEvents(f.machine);
        ADD_FAILURE() << "quit ends the run";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_TRUE(f.session->Closed());
}

// The sound a run starts with (the window's settings, the page's last volume and mute): heard
// and shown from the first status on, the volume held to 0..100 %.
TEST(Session, StartsWithTheGivenVolumeAndMute) {
    struct Case {
        int volume_percent;
        bool muted;
        double want_volume;
        int want_percent;
    };
    const Case cases[] = {
        {70, true, 0.7, 70}, {30, false, 0.3, 30}, {150, false, 1.0, 100}, {-20, true, 0.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume_percent);
        SessionOptions opt;
        opt.volume_percent = c.volume_percent;
        opt.muted = c.muted;
        Fixture f(true, opt);
        EXPECT_DOUBLE_EQ(f.front.volume, c.want_volume);
        EXPECT_EQ(f.front.muted, c.muted);
        EXPECT_EQ(f.front.status.volume_percent, c.want_percent);
        EXPECT_EQ(f.front.status.muted, c.muted);
    }
}

// SaveRun with a front end that takes the run itself (the page's download): it gets the run so
// far, the keys where they landed, and the note names what it made of it.
TEST(Session, SaveRunHandsTheRunSoFarToAFrontEndThatTakesIt) {
    struct Case {
        const char* offered_name;  // what the front end answers
        const char* want_note;
    };
    const Case cases[] = {{"zembrola-1.run", "saved zembrola-1.run"}, {"", "cannot save the run"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want_note);
        std::optional<SavedRun> offered;
        SessionOptions opt;
        opt.seed = 77;
        opt.clock_ms = 45'296'789;
        opt.offer_run = [&](const SavedRun& run) {
            offered = run;
            return std::string(c.offered_name);
        };
        Fixture f(true, opt);
        f.machine.now += 10;
        f.front.keys = {kKeyA};
        f.session->PumpEvents(f.machine);
        f.front.commands = {{Command::SaveRun}};
        f.machine.now += 10;
        f.session->PumpEvents(f.machine);
        ASSERT_TRUE(offered.has_value());
        EXPECT_EQ(*offered, f.session->RunSoFar());
        EXPECT_EQ(offered->seed, std::optional<uint32_t>(77));
        EXPECT_EQ(offered->clock_ms, std::optional<uint32_t>(45'296'789));
        ASSERT_TRUE(offered->keys.has_value());
        ASSERT_EQ(offered->keys->timed.size(), 1u);
        EXPECT_EQ(offered->keys->timed[0].word, kKeyA);
        EXPECT_EQ(f.front.status.note, c.want_note);
    }
}

// A recording has no viewer to answer the sound menus: with the flag for it, a read with no
// key left in virtual time gets the start point's defaults (then 1) instead of ending the run;
// paced, the viewer answers.
TEST(Session, WithTheFlagAReadWithNoKeyLeftTakesTheDefaultKeys) {
    SessionOptions opt;
    opt.default_keys_when_none_left = true;
    Fixture f(false, opt);
    std::vector<uint16_t> words;
    for (int i = 0; i < 5; ++i) {
        f.session->WaitForInput(f.machine);
        uint16_t word = 0;
        ASSERT_TRUE(f.machine.keyboard.Pop(word)) << "read " << i;
        words.push_back(word);
    }
    EXPECT_EQ(words, (std::vector<uint16_t>{0x0231, 0x2D78, 0x2D78, 0x2D78, 0x0231}));
    Fixture paced(true, opt);
    const uint64_t frame_end = paced.machine.frame_base + kDotsPerFrame;
    paced.session->WaitForInput(paced.machine);
    EXPECT_TRUE(paced.machine.keyboard.Empty());
    EXPECT_EQ(paced.machine.now, frame_end) << "a frame passes while the viewer decides";
}

// The volume and mute a run begins with come from the viewer's settings; every change the
// viewer makes (volume, mute, fullscreen, the window's size) is reported with the settings as
// they then stand.
TEST(Session, TheViewersSettingsComeInAndTheirChangesGoOut) {
    std::vector<ViewerSettings> reported;
    SessionOptions opt;
    opt.volume_percent = 70;
    opt.muted = true;
    opt.settings_changed = [&](const ViewerSettings& s) { reported.push_back(s); };
    Fixture f(true, opt);
    EXPECT_DOUBLE_EQ(f.front.volume, 0.7);
    EXPECT_TRUE(f.front.muted);
    EXPECT_EQ(f.front.status.volume_percent, 70);
    EXPECT_TRUE(f.front.status.muted);
    EXPECT_TRUE(reported.empty()) << "nothing changed yet";
    const auto settings = [](int volume, bool muted, bool fullscreen, int scale) {
        ViewerSettings s;
        s.volume_percent = volume;
        s.muted = muted;
        s.fullscreen = fullscreen;
        s.window_scale = scale;
        return s;
    };
    f.front.commands = {{Command::VolumeUp}, {Command::Mute}, {Command::Fullscreen}};
    f.session->PumpEvents(f.machine);
    f.front.window_scale = 2;
    f.front.resized = true;
    f.front.now_ns += 1'000'000;
    f.session->PumpEvents(f.machine);
    f.front.can_fullscreen = false;  // a front end that cannot: nothing changed
    f.front.commands = {
        {Command::Fullscreen}, {Command::Overlay}, {Command::Pause}, {Command::Pause}};
    f.session->PumpEvents(f.machine);
    EXPECT_EQ(reported, (std::vector<ViewerSettings>{
                            settings(80, true, false, 3), settings(80, false, false, 3),
                            settings(80, false, true, 3), settings(80, false, true, 2)}));
    // Out of range: held to 0..100.
    opt.volume_percent = 250;
    Fixture loud(true, opt);
    EXPECT_DOUBLE_EQ(loud.front.volume, 1.0);
}

// The screenshot command says where the file went or why there is none, on standard error and
// as the passing note; it goes to the screenshot folder when there is one.
TEST(Session, AScreenshotSaysWhereItWentOrWhy) {
    struct Case {
        const char* what;
        bool shown;
        std::string folder;
        ScreenshotSaved saved;
        std::string want_dir, want_note, want_err;
    };
    const Case cases[] = {
        {"saved",
         true,
         "/p",
         {"/p/zembrola-1.png", ""},
         "/p",
         "saved zembrola-1.png",
         "zembrola: saved /p/zembrola-1.png\n"},
        {"into the files folder without a screenshot folder",
         true,
         "",
         {"./zembrola-1.png", ""},
         ".",
         "saved zembrola-1.png",
         "zembrola: saved ./zembrola-1.png\n"},
        {"the writer's reason",
         true,
         "/ro",
         {"", "cannot write /ro/zembrola-1.png: Read-only file system"},
         "/ro",
         "screenshot failed: cannot write /ro/zembrola-1.png: Read-only file system",
         "zembrola: cannot write /ro/zembrola-1.png: Read-only file system\n"},
        {"nothing on screen",
         false,
         "/p",
         {},
         "",
         "no frame on screen to save",
         "zembrola: no frame on screen to save\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string asked_dir;
        SessionOptions opt;
        opt.screenshot_dir = c.folder;
        opt.save_screenshot = [&](const Picture&, const std::string& dir) {
            asked_dir = dir;
            return c.saved;
        };
        Fixture f(true, opt);
        f.front.has_shown = c.shown;
        f.front.commands = {{Command::Screenshot}};
        ::testing::internal::CaptureStderr();
        f.session->PumpEvents(f.machine);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.want_err);
        EXPECT_EQ(asked_dir, c.want_dir);
        EXPECT_EQ(f.front.status.note, c.want_note);
    }
}

// A failed output stops the run at the next event pump, once, with code 1; an interrupt with
// 128 + its signal; the first failure is the one kept.
TEST(Session, AFailedOutputOrAnInterruptStopsTheRunAtTheNextPump) {
    const auto code_of_pump = [](Fixture& f) {
        try {
            f.session->PumpEvents(f.machine);
        } catch (const ProgramExit& e) {
            return e.code;
        }
        return -1;
    };
    for (const bool real_time : {false, true}) {
        SCOPED_TRACE(real_time ? "paced" : "virtual");
        Fixture f(real_time, {});
        EXPECT_EQ(code_of_pump(f), -1);
        OutputFailed("a.wav", "No space left on device");
        OutputFailed("b.png", "Permission denied");
        EXPECT_EQ(f.session->OutputError(), "cannot write a.wav: No space left on device");
        EXPECT_EQ(code_of_pump(f), 1);
        EXPECT_EQ(code_of_pump(f), -1) << "once only";
        gInterruptRequested = 15;
        EXPECT_EQ(code_of_pump(f), 128 + 15);
        EXPECT_EQ(gInterruptRequested, 0);
        EXPECT_TRUE(f.session->Closed()) << "no closing screen after an interrupt";
    }
}

// An output that counts how often it is finished.
struct CountedOutput final : Output {
    void Finish() override { ++finished; }
    int finished = 0;
};

// Files that cannot be opened because the host has no memory left.
class NoMemorySource final : public DataSource {
  public:
    std::unique_ptr<DataFile> Open(std::string_view) const override { throw std::bad_alloc(); }
    std::string Describe() const override { return "no memory"; }
};

// How a whole run ends: the exit code, its trace's last line, and the outputs finished once.
TEST(Session, AWholeRunEndsWithItsCodeAndItsOutputsFinished) {
    const auto dir = TempDir("session-runs");
    struct Case {
        const char* what;
        const char* start_at;  // "" for the start
        bool no_memory;
        int code;
        const char* last_trace_line;  // its event and argument
        bool nothing_shown;
    };
    const Case cases[] = {
        {"the whole show", "", false, 0, "exit 0", false},
        {"a start point never reached", "99999999", false, 1, "exit 0", true},
        {"the host's memory runs out", "", true, kOutOfMemoryExit, "exit 203", false},
    };
    InstallOpenMptBridge();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace trace;
        std::string error;
        const auto log = dir / "trace.log";
        ASSERT_TRUE(OpenTrace(trace, log.string(), error)) << error;
        CountedOutput out;
        SessionOptions opt;
        opt.seed = 1;
        opt.trace = &trace;
        opt.outputs.push_back(&out);
        opt.keys = *ParseKeyScript(ShortShowKeys(), error);
        if (*c.start_at) opt.start = *StartPoint::Parse(c.start_at, error);
        if (c.no_memory) {
            opt.machine.data = [] { return std::make_unique<NoMemorySource>(); };
        } else {
            opt.machine.data = [] { return MakeBuiltinPackSource(); };
        }
        auto audio = MakeHeadlessAudioDevice();
        HeadlessAudioDevice* held = audio.get();
        HeadlessFrontend front(std::move(audio), held);
        Session session(front, std::move(opt));
        EXPECT_EQ(session.Run(), c.code);
        EXPECT_EQ(out.finished, 1);
        EXPECT_EQ(session.NothingShown(), c.nothing_shown);
        CloseTrace(trace);
        const std::string text = ReadText(log);
        ASSERT_FALSE(text.empty());
        const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
        EXPECT_EQ(last.substr(last.find(' ') + 1), std::string(c.last_trace_line) + "\n");
    }
}

// Stopped at once from a front end that cannot go on: the trace gets its exit line, the outputs
// are finished once (not again when the run would end), the run so far is saved.
TEST(Session, StopAtOnceFinishesTheOutputsOnce) {
    const auto dir = TempDir("session-stop");
    Trace trace;
    std::string error;
    ASSERT_TRUE(OpenTrace(trace, (dir / "t.log").string(), error)) << error;
    CountedOutput out;
    SessionOptions opt;
    opt.trace = &trace;
    opt.outputs.push_back(&out);
    opt.seed = 9;
    Fixture f(false, std::move(opt));
    f.session->KeyLanded({.retrace = 3, .offset = 0, .word = kKeyA});
    f.session->StopAtOnce(1);
    f.session->StopAtOnce(1);
    EXPECT_EQ(out.finished, 1);
    ASSERT_TRUE(f.session->Saved().keys.has_value());
    EXPECT_EQ(f.session->Saved().keys->timed.size(), 1u);
    EXPECT_EQ(f.session->Saved().seed, 9u);
    CloseTrace(trace);
    const std::string text = ReadText(dir / "t.log");
    EXPECT_NE(text.find(" exit 1\n"), std::string::npos) << text;
}

// Every command is reachable from the window and from the page, and the page never takes a key
// the browser owns.
TEST(Commands, EveryCommandHasABindingInTheWindowAndOnThePage) {
    std::set<std::string_view> names;
    for (const CommandInfo& info : Commands()) {
        SCOPED_TRACE(std::string(info.name));
        EXPECT_TRUE(names.insert(info.name).second) << "names are unique";
        EXPECT_EQ(CommandNamed(info.name), info.command);
        EXPECT_EQ(&InfoOf(info.command), &info);
        ASSERT_FALSE(info.shared.code.empty()) << "the page needs a binding";
        EXPECT_EQ(CommandForKey(info.shared.code, info.shared.mods, Bindings::Page), info.command);
        EXPECT_EQ(CommandForKey(info.shared.code, info.shared.mods, Bindings::Window),
                  info.command);
        if (!info.window.code.empty()) {
            const uint8_t mods = info.window.mods == bindmod::kAny ? 0 : info.window.mods;
            EXPECT_EQ(CommandForKey(info.window.code, mods, Bindings::Window), info.command);
        }
    }
    EXPECT_EQ(names.size(), size_t(Command::Quit) + 1) << "every command is in the table";
    struct Owned {
        const char* code;
        uint8_t mods;
    };
    // Keys a browser acts on before the page sees them, or that a user expects it to.
    const Owned owned[] = {{"KeyW", bindmod::kCtrl},
                           {"KeyT", bindmod::kCtrl},
                           {"KeyN", bindmod::kCtrl},
                           {"KeyR", bindmod::kCtrl},
                           {"F4", bindmod::kCtrl},
                           {"F4", bindmod::kAlt},
                           {"F5", 0},
                           {"F5", bindmod::kCtrl},
                           {"F11", 0},
                           {"F12", 0},
                           {"KeyL", bindmod::kCtrl},
                           {"Tab", bindmod::kCtrl}};
    for (const Owned& key : owned) {
        EXPECT_EQ(CommandForKey(key.code, key.mods, Bindings::Page), std::nullopt)
            << key.code << " mods " << int(key.mods);
    }
}

}  // namespace
}  // namespace zb::test
