#include "backends/record/record_video.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include "os/os.h"
#include "platform/printable.h"
#include "platform/program_exit.h"
#include "platform/timing.h"

namespace zb {

namespace {

// Frames a segment by default: about two seconds, short enough that the last segments, which
// find the other encoders idle, end soon after them; each costs an ffmpeg start (about 0.1 s
// of processor time) and a key frame.
constexpr int kSegmentFrames = 150;
// Encoders at once at most: each x264 encoder of a 1600x1200 segment holds 200-300 MB.
constexpr int kMaxEncoders = 4;

// Sound rate of a recording whose show never opened a sound device.
constexpr int kSilentRate = 44100;

bool IsMatroska(const std::string& path) {
    return LowerExtension(path) == ".mkv";
}

std::string FrameRate() {
    return std::to_string(kDotsPerSecond) + "/" + std::to_string(kDotsPerFrame);
}

// A track timescale of the MP4 family in which every frame lasts a whole number of ticks:
// 25,175,000 / 359,200 frames a second is 125,875 / 1,796 in lowest terms.
std::string VideoTimescale() {
    uint64_t a = kDotsPerSecond, b = kDotsPerFrame;
    while (b != 0) a = std::exchange(b, a % b);
    return std::to_string(kDotsPerSecond / a);
}

// Only plain files and the pipes to the encoders.
const char* const kProtocols = "file,pipe";

// "cannot write PATH: REASON" when `out` cannot be written: it is a folder, its folder does not
// exist or refuses a new folder (`temp_dir`, made here, beside it), or it exists and cannot be
// opened for writing. Empty when it can.
std::string CheckWritable(const std::string& shown, const std::string& out,
                          const std::string& temp_dir) {
    const auto fail = [&](const std::string& why) {
        return "cannot write " + Printable(shown) + ": " + why;
    };
    std::error_code ec;
    const std::filesystem::path out_path = os::PathOf(out), temp_path = os::PathOf(temp_dir);
    if (std::filesystem::is_directory(out_path, ec)) return fail(std::strerror(EISDIR));
    std::filesystem::create_directory(temp_path, ec);
    if (ec) return fail(ec.message());
    if (!std::filesystem::is_directory(temp_path, ec)) return fail(std::strerror(EEXIST));
    if (std::filesystem::exists(out_path, ec)) {
        os::OutputFile existing;
        if (const int e = existing.Open(out, os::Opening::Existing); e != 0) {
            std::filesystem::remove(temp_path, ec);
            return fail(std::strerror(e));
        }
    }
    return {};
}

int UsableCpus() {
    return os::UsableCpus();
}

size_t PictureBytes(const Picture& pic) {
    return sizeof(Picture) + pic.rgb.size();
}

}  // namespace

RecordPlan PlanRecording(const RecordOptions& o, int usable_cpus) {
    RecordPlan p{};
    const int cpus = std::max(1, usable_cpus);
    // One encoder of one thread per processor, up to kMaxEncoders: segments encode side by
    // side without waiting for each other, while the threads of one x264 encoder wait on each
    // other's frames (README's recording section has the measurements). Past kMaxEncoders the
    // processors are shared out as threads: as fast, and each encoder holds 200-300 MB.
    if (o.encoders > 0) {
        p.encoders = o.encoders;
        p.threads = std::max(1, cpus / p.encoders);
    } else {
        p.encoders = std::min(cpus, kMaxEncoders);
        p.threads = (cpus + p.encoders - 1) / p.encoders;
    }
    p.segment_frames = o.segment_frames > 0 ? o.segment_frames : kSegmentFrames;
    return p;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(os::PathOf(path), ec);
    // Without a current folder (it was removed) a relative name stays relative: every use
    // of it then fails as a file that cannot be written.
    return os::Utf8Of((ec ? os::PathOf(path) : absolute).lexically_normal());
}

const X264Settings& SettingsOf(RecordQuality q) {
    // Chosen from bench/record_table.sh's whole-show table (README's recording section). The
    // picture is blocks of whole pixels that move by whole pixels, in flat colours: full-pixel
    // motion search (subme 0, the diamond search) and 4x4 transforms only (the 8x8 one made
    // the file no smaller) keep the SSIM for about a third less processor time than `veryfast`
    // alone; fixed B-frames skip their per-frame decision, and the macroblock tree looking 20
    // frames ahead (instead of 10) keeps the still areas sharp at a higher CRF. standard: 180 MB at
    // SSIM 0.9915 against the lossless recording; small: 163 MB at 0.9903. fast: ultrafast,
    // which leaves CABAC out; with it the file is 1.2 times smaller for a quarter more time.
    static const X264Settings kStandard{"veryfast", 19,
                                        "subme=0:8x8dct=0:me=dia:b-adapt=0:rc-lookahead=20"};
    static const X264Settings kFast{"ultrafast", 14, "cabac=1"};
    static const X264Settings kSmall{"veryfast", 20,
                                     "subme=0:8x8dct=0:me=dia:b-adapt=0:rc-lookahead=20"};
    switch (q) {
        case RecordQuality::Fast:
            return kFast;
        case RecordQuality::Small:
            return kSmall;
        case RecordQuality::Standard:
            break;
    }
    return kStandard;
}

std::string FileUrl(const std::string& path) {
    return "file:" + AbsolutePath(path);
}

// How every ffmpeg run of a recording begins: quiet but for errors, no keyboard, only the
// protocols the recording uses.
std::vector<std::string> FfmpegArgs(const std::string& ffmpeg) {
    return {ffmpeg,     "-hide_banner", "-loglevel",           "error",
            "-nostdin", "-nostats",     "-protocol_whitelist", kProtocols};
}

std::vector<std::string> VideoPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                       int threads, const std::string& segment) {
    const bool yuv = o.codec == RecordCodec::H264;
    std::vector<std::string> a = FfmpegArgs(ffmpeg);
    a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", yuv ? "yuv420p" : "rgb24", "-s",
                       std::to_string(o.width) + "x" + std::to_string(o.height), "-r", FrameRate(),
                       "-i", "pipe:0"});
    if (yuv) {
        // H.264 in 4:2:0, which plays everywhere (browsers, phones, hardware decoders). The
        // frames arrive in BT.709 4:2:0, so ffmpeg converts nothing.
        const X264Settings& x = SettingsOf(o.quality);
        a.insert(a.end(), {"-c:v", "libx264", "-preset", x.preset, "-crf", std::to_string(x.crf)});
        if (x.params) a.insert(a.end(), {"-x264-params", x.params});
        a.insert(a.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                           "bt709", "-color_range", "tv"});
    } else {
        // Lossless RGB, intra-only, sliced so that several cores encode.
        a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-slicecrc",
                           "0", "-pix_fmt", "bgr0"});
    }
    // NUT keeps the exact frame times (Matroska would round them to milliseconds).
    a.insert(a.end(), {"-threads", std::to_string(threads), "-aspect", "4:3", "-f", "nut",
                       "-protocol_whitelist", kProtocols, "-y", FileUrl(segment)});
    return a;
}

std::vector<std::string> AudioPassArgs(const RecordOptions& o, const std::string& ffmpeg, int rate,
                                       const std::string& audio_tmp) {
    std::vector<std::string> a = FfmpegArgs(ffmpeg);
    a.insert(a.end(), {"-f", "s16le", "-ar", std::to_string(rate), "-ac", "2", "-i", "pipe:0"});
    // Matroska keeps FLAC (in NUT). For an MP4 the AAC is made here, while the show runs, into
    // an MP4 of its own: its edit list records the encoder's priming and padding, which the
    // copy into the file keeps, so the sound lasts as long as the picture (in a NUT file they
    // are lost). Made when the file is put together instead, the encoding would add several
    // seconds after the show.
    if (IsMatroska(o.path)) {
        a.insert(a.end(), {"-c:a", "flac", "-f", "nut"});
    } else {
        a.insert(a.end(), {"-c:a", "aac", "-b:a", "256k", "-f", "mp4"});
    }
    a.insert(a.end(), {"-protocol_whitelist", kProtocols, "-y", FileUrl(audio_tmp)});
    return a;
}

std::vector<std::string> MuxPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                     const std::string& segment_list, const std::string& audio_tmp,
                                     const std::string& out) {
    std::vector<std::string> a = FfmpegArgs(ffmpeg);
    // The list names its segments relative to itself (its own name may hold any character).
    a.insert(a.end(), {"-f", "concat", "-safe", "1", "-i", FileUrl(segment_list),
                       "-protocol_whitelist", kProtocols, "-i", FileUrl(audio_tmp), "-map", "0:v:0",
                       "-map", "1:a:0", "-c", "copy", "-aspect", "4:3"});
    if (!IsMatroska(o.path)) {
        // The muxer's own choice (1/32224000 here) overflows its 32-bit durations after 133 s.
        a.insert(a.end(), {"-video_track_timescale", VideoTimescale()});
    }
    // The container follows the requested name's extension, which `out` keeps.
    a.insert(a.end(), {"-protocol_whitelist", kProtocols, "-y", FileUrl(out)});
    return a;
}

std::string SegmentName(size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06zu.nut", index);
    return name;
}

std::string SegmentList(const std::vector<uint64_t>& starts, uint64_t frames) {
    // Each segment follows the ones before it by the durations given here, in whole
    // microseconds: each the difference of the rounded start times, so that the rounding does
    // not add up and every segment begins within half a microsecond of its first frame's time
    // (ffmpeg then rounds to the stream's time base, in which a frame lasts many ticks).
    const auto micros = [](uint64_t frame) {
        const uint64_t dots = frame * kDotsPerFrame;
        return dots / kDotsPerSecond * 1000000 +
               ((dots % kDotsPerSecond) * 1000000 + kDotsPerSecond / 2) / kDotsPerSecond;
    };
    std::string list = "ffconcat version 1.0\n";
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint64_t end = i + 1 < starts.size() ? starts[i + 1] : frames;
        const uint64_t us = micros(end) - micros(starts[i]);
        char duration[64];
        std::snprintf(duration, sizeof duration, "%llu.%06llu",
                      static_cast<unsigned long long>(us / 1000000),
                      static_cast<unsigned long long>(us % 1000000));
        list += "file " + SegmentName(i) + "\nduration " + duration + "\n";
    }
    return list;
}

// A segment: its pictures as the show fills it, then its encoder.
struct VideoRecorder::Segment {
    size_t index = 0;
    uint64_t first_frame = 0;
    Channel<Picture> pictures;  // closed once the segment is complete
    ChildProcess encoder;
    FrameRing ring;  // the frames lent to the encoder's pipe
    bool write_failed = false;
    bool reaped = false;
    int rc = -1;
    std::string log;
};

class VideoRecorder::PictureBudget {
  public:
    explicit PictureBudget(size_t limit) : limit_(limit) {}
    // A buffer for a picture of `bytes` (PictureBytes); waits while the pictures queued hold
    // the limit (one is always let through), nullptr when `stop` says so meanwhile.
    template <class Stop>
    std::unique_ptr<Picture> Take(size_t bytes, Stop stop) {
        std::unique_lock lock(mutex_);
        while (used_ != 0 && used_ + bytes > limit_) {
            if (stop()) return nullptr;
            freed_.wait_for(lock, std::chrono::milliseconds(20));
        }
        used_ += bytes;
        if (spare_.empty()) return std::make_unique<Picture>();
        std::unique_ptr<Picture> pic = std::move(spare_.back());
        spare_.pop_back();
        return pic;
    }
    void Give(std::unique_ptr<Picture> pic, size_t bytes) {
        // A text screen's pixels are let go: the buffer is most often taken for a graphics frame.
        std::vector<uint8_t>().swap(pic->rgb);
        {
            std::lock_guard lock(mutex_);
            used_ -= std::min(used_, bytes);
            spare_.push_back(std::move(pic));
        }
        freed_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    size_t limit_;
    size_t used_ = 0;
    std::vector<std::unique_ptr<Picture>> spare_;
};

VideoRecorder::VideoRecorder(const RecordOptions& o, std::string ffmpeg)
    : opt_(o),
      plan_(PlanRecording(o, UsableCpus())),
      ffmpeg_(std::move(ffmpeg)),
      out_(AbsolutePath(o.path)),
      segment_dir_(out_ + ".zembrola-segments"),
      audio_tmp_(out_ + (IsMatroska(o.path) ? ".zembrola-audio.nut" : ".zembrola-audio.m4a")),
      mux_tmp_(out_ + ".zembrola-mux" + os::Utf8Of(os::PathOf(out_).extension())),
      audio_(
          [this](int rate) {
              audio_encoder_ = StartChild(AudioPassArgs(opt_, ffmpeg_, rate, audio_tmp_), true);
              return audio_encoder_.stdin_pipe;
          },
          [this] { return StopNow(); }) {
    // Every encoder can have a whole segment of graphics frames waiting (the show is far
    // faster than they are), and the next segment begun.
    budget_ = std::make_unique<PictureBudget>(static_cast<size_t>(plan_.encoders + 1) *
                                              static_cast<size_t>(plan_.segment_frames + 1) *
                                              sizeof(Picture));
}

std::unique_ptr<VideoRecorder> VideoRecorder::Start(const RecordOptions& o, std::string& error) {
    const std::string ffmpeg = FindExecutable(o.ffmpeg);
    if (ffmpeg.empty()) {
        error = "cannot record: " + o.ffmpeg + " not found (install the ffmpeg package)";
        return nullptr;
    }
    std::unique_ptr<VideoRecorder> r(new VideoRecorder(o, ffmpeg));
    error = CheckWritable(o.path, r->out_, r->segment_dir_);
    if (!error.empty()) {
        r->finished_ = true;  // nothing to clean up: the check removed its folder
        return nullptr;
    }
    r->StartThreads();
    return r;
}

VideoRecorder::~VideoRecorder() {
    if (!finished_) Discard();
}

void VideoRecorder::StartThreads() {
    for (int i = 0; i < plan_.encoders; ++i) {
        encoders_.emplace_back([this] {
            // Named, so that a profile or /proc/PID/task tells their time apart.
            ::pthread_setname_np(::pthread_self(), "zb-encode");
            EncodeLoop();
            ++encoders_done_;
        });
    }
}

void VideoRecorder::StopThreads() {
    if (filling_) filling_->pictures.Close();
    to_encode_.Close();
    for (std::thread& t : encoders_) {
        if (t.joinable()) t.join();
    }
}

namespace {
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Asked by the encoder threads and by Finish while they wait for the encoders: once the show
// is over a signal ends the wait (an encoder that stalls, or closes its input and stays, would
// hold the program for ever), and after an interrupted show the encoders have until the
// deadline.
bool VideoRecorder::StopNow() {
    if (abandoned_) return true;
    if (finishing_ && gInterruptRequested != 0) abandoned_ = true;
    if (const int64_t deadline = deadline_ns_.load(); deadline != 0 && SteadyNs() >= deadline)
        abandoned_ = true;
    return abandoned_;
}

// Asked by the show's thread while it waits for room for a picture: a signal abandons the
// recording only when the encoders take nothing within a second of it (a stalled encoder); a
// slow one frees room, the show stops at its next event pump and the video is finished.
bool VideoRecorder::StopWaitingForPicture() {
    if (StopNow()) return true;
    if (gInterruptRequested != 0) {
        const int64_t now = SteadyNs();
        int64_t seen = 0;
        if (signal_seen_ns_.compare_exchange_strong(seen, now)) seen = now;
        if (now - seen >= std::chrono::nanoseconds(kStallAfterSignal).count()) abandoned_ = true;
    }
    return abandoned_;
}

std::string VideoRecorder::SegmentFile(const Segment& s) const {
    return segment_dir_ + "/" + SegmentName(s.index);
}

void VideoRecorder::Discard() {
    abandoned_ = true;  // the encoder threads give up a write or a wait
    StopThreads();
    std::error_code ec;
    // A killed encoder reads nothing more, so its pipe's references to its segment's ring no
    // longer matter; the rings go with the segments, after this.
    for (const std::unique_ptr<Segment>& s : segments_) {
        KillChild(s->encoder);
        std::filesystem::remove(os::PathOf(SegmentFile(*s)), ec);
    }
    KillChild(audio_encoder_);
    std::filesystem::remove(os::PathOf(segment_dir_ + "/list.ffconcat"), ec);
    std::filesystem::remove(os::PathOf(segment_dir_), ec);  // only when empty
    std::filesystem::remove(os::PathOf(audio_tmp_), ec);
    std::filesystem::remove(os::PathOf(mux_tmp_), ec);
    finished_ = true;
}

void VideoRecorder::NewSegment() {
    if (filling_) filling_->pictures.Close();
    auto s = std::make_unique<Segment>();
    s->index = segments_.size();
    s->first_frame = frames_ - 1;  // the frame about to be put in
    filling_ = s.get();
    segments_.push_back(std::move(s));
    to_encode_.Push(std::make_unique<Segment*>(filling_));
}

void VideoRecorder::AddFrame(const Picture& pic) {
    if (abandoned_) return;
    if (!failure_reported_ && (pipe_broken_ || audio_.Failed())) {
        failure_reported_ = true;
        std::string why;
        {
            std::lock_guard lock(failure_mutex_);
            why = segment_failure_;
        }
        // A segment's encoder that ended badly says why; a pipe that closed early cannot.
        OutputFailed(opt_.path, why.empty() ? "ffmpeg stopped taking the recording" : why);
    }
    const size_t bytes = PictureBytes(pic);
    std::unique_ptr<Picture> slot =
        budget_->Take(bytes, [this] { return StopWaitingForPicture(); });
    if (!slot) return;
    ++frames_;
    audio_.VideoAt(frames_ * kDotsPerFrame);
    if (pipe_broken_) {
        budget_->Give(std::move(slot), bytes);
        return;
    }
    *slot = pic;
    if (!filling_ || frames_ - filling_->first_frame > static_cast<uint64_t>(plan_.segment_frames))
        NewSegment();
    filling_->pictures.Push(std::move(slot));
}

void VideoRecorder::EncodeLoop() {
    PictureScaler scaler(opt_.width, opt_.height, /*exact_blocks=*/true);
    std::vector<Segment*> ending;  // pipes closed, encoders finishing their last frames
    std::vector<FrameRing> spare;  // rings of segments whose encoders have ended
    // A segment's ring is free again once its encoder has ended: no reader is left for what
    // its pipe still refers to.
    const auto reaped = [&](Segment* s, bool wait) {
        if (!Reap(*s, wait)) return false;
        if (!s->ring.empty()) spare.push_back(std::move(s->ring));
        s->ring = FrameRing();
        return true;
    };
    while (std::unique_ptr<Segment*> next = to_encode_.Pop()) {
        Segment& s = **next;
        if (spare.empty()) {
            s.ring.resize(kRingFrames);
        } else {
            s.ring = std::move(spare.back());
            spare.pop_back();
        }
        EncodeSegment(s, scaler);
        ending.push_back(&s);
        // The encoders that have ended meanwhile are reaped; the others finish while this
        // thread feeds the next segment.
        std::erase_if(ending, [&](Segment* e) { return reaped(e, false); });
    }
    // A segment not reaped (the recording was abandoned) keeps its ring until its encoder is
    // killed (Discard).
    for (Segment* s : ending) reaped(s, true);
}

void VideoRecorder::EncodeSegment(Segment& s, PictureScaler& scaler) {
    const StopWaiting abandoned = [this] { return abandoned_.load(); };
    if (!pipe_broken_ && !abandoned_) {
        s.encoder = StartChild(VideoPassArgs(opt_, ffmpeg_, plan_.threads, SegmentFile(s)), true);
    }
    if (s.encoder.process == os::kNoHandle) s.write_failed = true;
    PipeWriter pipe(s.encoder.stdin_pipe);
    const bool yuv = opt_.codec == RecordCodec::H264;
    const size_t frame_bytes = yuv ? scaler.Yuv420Bytes() : scaler.FrameBytes();
    // The pipe refers to a lent buffer until the encoder has read it: buffer k is filled again
    // once the reader is past ends[k], the offset after the frame it held. The pipe holds at
    // most its capacity (1 MiB), less than a 1600x1200 frame, so with two buffers the one to
    // fill has always been read; smaller frames may wait for the encoder.
    uint64_t ends[kRingFrames] = {};
    size_t next = 0;
    while (std::unique_ptr<Picture> pic = s.pictures.Pop()) {
        bool write = !s.write_failed && !pipe_broken_ && !abandoned_;
        if (write && !pipe.WaitReadPast(ends[next], abandoned)) {
            s.write_failed = true;
            write = false;
        }
        std::vector<uint8_t>& buffer = s.ring[next];
        if (write) {
            // Written out in full: one piece the pipe refers to page by page costs the kernel
            // far less than a piece for every repeated row, copy or not.
            buffer.resize(frame_bytes);
            if (yuv) {
                scaler.ScaleYuv420(*pic, buffer.data());
            } else {
                scaler.Scale(*pic, buffer.data());
            }
        }
        const size_t bytes = PictureBytes(*pic);
        budget_->Give(std::move(pic), bytes);
        if (!write) continue;
        Piece piece{buffer.data(), buffer.size()};
        if (!pipe.Write(&piece, 1, abandoned)) s.write_failed = true;
        ends[next] = pipe.Written();
        next = (next + 1) % kRingFrames;
    }
    if (s.write_failed) pipe_broken_ = true;
    // The end of its input: the encoder finishes the segment, reading what the pipe still
    // refers to in the ring, which the segment keeps until then.
    ClosePipe(s.encoder);
}

namespace {
std::string Failure(const char* what, int rc, const std::string& first_line) {
    std::string e = std::string("ffmpeg failed while ") + what;
    if (rc != 0) e += " (exit " + std::to_string(rc) + ")";
    if (!first_line.empty()) e += ": " + first_line;
    return e;
}

std::string FirstLine(const std::string& log) {
    std::string first = log.substr(0, log.find('\n'));
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.pop_back();
    return first;
}
}  // namespace

bool VideoRecorder::Reap(Segment& s, bool wait) {
    if (s.reaped) return true;
    if (s.encoder.process != os::kNoHandle) {
        const int rc = wait ? FinishChild(s.encoder, [this] { return StopNow(); })
                            : FinishChild(s.encoder, [] { return true; });
        if (rc == kWaitStopped) return false;
        s.rc = rc;
    }
    s.log = ChildLog(s.encoder);
    CloseChildLog(s.encoder);
    s.reaped = true;
    if (s.rc != 0 || !s.log.empty()) {  // the recording has failed
        {
            std::lock_guard lock(failure_mutex_);
            if (segment_failure_.empty())
                segment_failure_ = Failure("encoding the picture", s.rc, FirstLine(s.log));
        }
        pipe_broken_ = true;
    }
    return true;
}

std::unique_ptr<AudioDevice> VideoRecorder::WrapAudio(std::unique_ptr<AudioDevice> inner) {
    return MakeTeeAudioDevice(std::move(inner), audio_);
}

std::string VideoRecorder::PassOnLog(const std::string& log) {
    if (log.empty()) return {};
    std::fwrite(log.data(), 1, log.size(), stderr);
    if (log.back() != '\n') std::fputc('\n', stderr);
    return FirstLine(log);
}

bool VideoRecorder::Finish(bool interrupted, std::string& error) {
    if (finished_) return false;
    if (interrupted) {
        deadline_ns_ = SteadyNs() + std::chrono::nanoseconds(kGraceAfterInterrupt).count();
    }
    finishing_ = true;
    const StopWaiting stop = [this] { return StopNow(); };
    // The encoders end after the segments queued.
    if (filling_) filling_->pictures.Close();
    to_encode_.Close();
    const bool audio_fed = audio_.Finish(frames_ * kDotsPerFrame, kSilentRate);
    while (encoders_done_ < plan_.encoders && !StopNow())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StopThreads();
    int audio_rc = kWaitStopped;
    if (!abandoned_) audio_rc = FinishChild(audio_encoder_, stop);
    if (abandoned_) {
        error = interrupted ? "interrupted before ffmpeg had finished"
                            : "interrupted while ffmpeg was finishing";
        Discard();
        return false;
    }
    // The first segment that failed speaks for the picture.
    const Segment* failed = nullptr;
    for (const std::unique_ptr<Segment>& s : segments_) {
        if (s->write_failed || s->rc != 0 || !s->log.empty()) {
            failed = s.get();
            break;
        }
    }
    const std::string video_log = failed ? PassOnLog(failed->log) : std::string();
    const std::string audio_log = PassOnLog(ChildLog(audio_encoder_));
    bool ok = false;
    if (failed || pipe_broken_) {
        error = Failure("encoding the picture", failed ? failed->rc : 0, video_log);
    } else if (!audio_fed || audio_rc != 0 || !audio_log.empty()) {
        error = Failure("encoding the sound", audio_rc, audio_log);
    } else if (frames_ == 0) {
        error = "nothing was shown, nothing recorded";
    } else {
        std::vector<uint64_t> starts;
        for (const std::unique_ptr<Segment>& s : segments_) starts.push_back(s->first_frame);
        const std::string list = segment_dir_ + "/list.ffconcat";
        std::ofstream list_file(os::PathOf(list), std::ios::binary);
        list_file << SegmentList(starts, frames_);
        list_file.close();
        if (!list_file) {
            error = "cannot write " + Printable(list);
        } else {
            // Writing the file is a copy of finished tracks: no time limit, but a signal stops
            // it.
            ChildProcess mux =
                StartChild(MuxPassArgs(opt_, ffmpeg_, list, audio_tmp_, mux_tmp_), false);
            const int mux_rc = FinishChild(mux, [] { return gInterruptRequested != 0; });
            if (mux_rc == kWaitStopped) {
                KillChild(mux);
                error = "interrupted while ffmpeg was writing the file";
            } else {
                const std::string mux_log = PassOnLog(ChildLog(mux));
                CloseChildLog(mux);
                if (mux_rc != 0 || !mux_log.empty()) {
                    error = Failure("writing the file", mux_rc, mux_log);
                } else if (const int e = os::ReplaceRename(mux_tmp_, out_); e != 0) {
                    error = std::strerror(e);
                } else {
                    ok = true;
                }
            }
        }
    }
    Discard();
    return ok;
}

}  // namespace zb
