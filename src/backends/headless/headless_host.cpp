#include "backends/headless/headless_host.h"

#include <utility>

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
    explicit HeadlessHost(HeadlessOptions o) : opt_(std::move(o)), keys_(std::move(opt_.keys)) {}
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    uint64_t PollTime(uint64_t) override { return VirtualPollTime(pc()); }
    void SleepUntil(uint64_t) override {}

    bool WantsEveryFrame() const override { return opt_.frame_sink && opt_.start.Reached(); }

    bool ShowsFrames() const override { return opt_.start.Reached(); }

    // Without a sink or a frame consumer that wants it no picture needs composing (the machine
    // hashes the frames it does not compose into the trace itself); before the start point none.
    bool WantsPicture(uint64_t retrace) const override {
        if (!opt_.start.Reached()) return false;
        if (opt_.frame_sink) return true;
        for (const FrameSink* sink : opt_.sinks) {
            if (sink->Wants(retrace)) return true;
        }
        return false;
    }

    // Pictures are composed straight into a sink's buffer (the dump encoders') when one lends it.
    Picture* PictureBuffer() override {
        lender_ = nullptr;
        for (FrameSink* sink : opt_.sinks) {
            if (Picture* lent = sink->Buffer()) {
                lender_ = sink;
                return lent;
            }
        }
        return nullptr;
    }

    void FrameShown(const Picture& pic, uint64_t retrace) override {
        if (opt_.frame_sink) opt_.frame_sink(pic, retrace);
        if (retrace != 0) TraceFrame(pic);
        // The sink that lent the buffer takes the picture last: it may hand it to another thread.
        FrameSink* const lender = std::exchange(lender_, nullptr);
        for (FrameSink* sink : opt_.sinks) {
            if (sink != lender && sink->Wants(retrace)) sink->Take(pic, retrace);
        }
        if (lender && lender->Wants(retrace)) lender->Take(pic, retrace);
    }

    void PumpEvents(Machine& m) override {
        for (FrameSink* sink : opt_.sinks) sink->Check();
        if (opt_.check_outputs) opt_.check_outputs();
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
    HeadlessOptions opt_;
    ScriptedKeys keys_;
    FrameSink* lender_ = nullptr;  // the sink whose buffer the next picture is composed into
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(HeadlessOptions options) {
    return std::make_unique<HeadlessHost>(std::move(options));
}

}  // namespace zb
