#include "backends/headless/headless_host.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

#include <sched.h>

#include "backends/png/png_pool.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/raster.h"
#include "platform/timing.h"
#include "platform/trace.h"
#include "session/scripted_keys.h"

namespace zb {

namespace {

class HeadlessHost final : public Host {
  public:
    explicit HeadlessHost(HeadlessOptions o) : opt_(std::move(o)), keys_(std::move(opt_.keys)) {
        if (!opt_.dump_dir.empty()) {
            const int threads = PngPool::ThreadsFor(UsableCpus());
            dumps_ = std::make_unique<PngPool>(threads, 2 * static_cast<size_t>(threads));
            dump_prefix_ = (std::filesystem::path(opt_.dump_dir) / "").string();
        }
    }
    // The dumps still queued are finished; a failure among them counts like any other.
    ~HeadlessHost() override {
        if (!dumps_) return;
        dumps_->Finish();
        CheckDumps();
    }
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    uint64_t PollTime(uint64_t) override { return VirtualPollTime(pc()); }
    void SleepUntil(uint64_t) override {}

    bool WantsEveryFrame() const override { return opt_.frame_sink && opt_.start.Reached(); }

    bool ShowsFrames() const override { return opt_.start.Reached(); }

    // Without dumps or a frame consumer no picture needs composing (the machine hashes the
    // frames it does not compose into the trace itself); before the start point none.
    bool WantsPicture(uint64_t retrace) const override {
        if (!opt_.start.Reached()) return false;
        return opt_.frame_sink || (!opt_.dump_dir.empty() && InRange(retrace));
    }

    // Dumped pictures are composed straight into the encoders' buffers.
    Picture* PictureBuffer() override {
        return dumps_ && !dump_failed_ ? dumps_->Buffer() : nullptr;
    }

    void FrameShown(const Picture& pic, uint64_t retrace) override {
        if (opt_.frame_sink) opt_.frame_sink(pic, retrace);
        if (retrace != 0) TraceFrame(pic);
        if (retrace == 0 || !dumps_ || !InRange(retrace)) return;
        CheckDumps();
        if (dump_failed_) return;
        char name[32];
        std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(retrace));
        dumps_->Write(pic, dump_prefix_ + name);
    }

    void PumpEvents(Machine& m) override {
        CheckDumps();
        ThrowIfInterrupted();
        keys_.Pump(m);
    }

    void RetraceBegins(Machine& m, uint64_t retrace) override {
        keys_.Pump(m);
        if (opt_.start.RetraceBegins(retrace) && opt_.at_start) opt_.at_start();
    }

    void SceneChanged(std::string_view name, bool begins) override {
        opt_.start.SceneChanged(name, begins);
    }

    int ProgramEnds(Machine&, int code) override {
        opt_.start.ReportIfUnreached();
        return code;
    }

    // Blocked on a console key: time passes frame by frame, as in the window, until the next
    // scripted key is due; one of a later retrace is pressed at once (no retrace comes while
    // the program waits); with none left the run ends, or before the start point the default
    // key is pressed.
    void WaitForInput(Machine& m) override {
        PumpEvents(m);
        switch (keys_.BlockedRead(m)) {
            case ScriptedKeys::Blocked::kKeyReady:
                return;
            case ScriptedKeys::Blocked::kWait:
                AdvanceTo(m.frame_base + kDotsPerFrame);
                PumpEvents(m);
                return;
            case ScriptedKeys::Blocked::kNone:
                break;
        }
        if (!opt_.start.Reached()) {
            m.keyboard.typeahead.push_back(opt_.start.NextDefaultKey());
            FeedTypeahead(m);
            return;
        }
        NoMoreInput();
    }

    AudioDevice* Audio() override { return opt_.audio.get(); }

  private:
    // A failed dump is reported once, on the show's thread; the run stops at the next event
    // pump.
    void CheckDumps() {
        std::string path, reason;
        if (dumps_ && dumps_->TakeFailure(path, reason)) {
            dump_failed_ = true;
            OutputFailed(path, reason);
        }
    }

    static int UsableCpus() {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
        return CPU_COUNT(&set);
    }

    bool InRange(uint64_t n) const {
        if (opt_.dump_ranges.empty()) return true;
        for (auto [a, b] : opt_.dump_ranges) {
            if (n >= a && n <= b) return true;
        }
        return false;
    }

    HeadlessOptions opt_;
    ScriptedKeys keys_;
    bool dump_failed_ = false;
    std::unique_ptr<PngPool> dumps_;  // with a dump folder
    std::string dump_prefix_;         // the folder's path with a separator after it
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(HeadlessOptions options) {
    return std::make_unique<HeadlessHost>(std::move(options));
}

}  // namespace zb
