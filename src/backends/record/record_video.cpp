#include "backends/record/record_video.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/program_exit.h"
#include "platform/timing.h"

namespace zb {

namespace {

// Buffers in flight between the show, the converter and the writer.
constexpr int kPoolSize = 3;

// Sound rate of a recording whose show never opened a sound device.
constexpr int kSilentRate = 44100;

std::string Extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool IsMatroska(const std::string& path) {
    return Extension(path) == ".mkv";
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
// exist or refuses a new file (tried with `probe`, a temporary name beside it), or it exists
// and cannot be opened for writing. Empty when it can.
std::string CheckWritable(const std::string& shown, const std::string& out,
                          const std::string& probe) {
    const auto fail = [&](int e) { return "cannot write " + shown + ": " + std::strerror(e); };
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) return fail(EISDIR);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno);
    ::close(fd);
    if (std::filesystem::exists(out, ec)) {
        const int existing = ::open(out.c_str(), O_WRONLY | O_CLOEXEC);
        if (existing < 0) {
            const int e = errno;
            std::remove(probe.c_str());
            return fail(e);
        }
        ::close(existing);
    }
    return {};
}

}  // namespace

bool ParseRecordCodec(const std::string& name, RecordCodec& out) {
    if (name == "h264") {
        out = RecordCodec::H264;
    } else if (name == "ffv1") {
        out = RecordCodec::Ffv1;
    } else {
        return false;
    }
    return true;
}

std::string CheckRecordOptions(const RecordOptions& o) {
    const std::string ext = Extension(o.path);
    if (ext != ".mkv" && ext != ".mp4" && ext != ".m4v" && ext != ".mov") {
        return "--record needs a .mkv or .mp4 file name: " + o.path;
    }
    if (o.codec == RecordCodec::Ffv1 && ext != ".mkv")
        return "--record-codec ffv1 needs a .mkv file";
    if (o.width < 16 || o.height < 16 || o.width > 7680 || o.height > 4320 || o.width % 2 ||
        o.height % 2) {
        return "bad recording size";
    }
    return {};
}

std::string FileUrl(const std::string& path) {
    return "file:" + std::filesystem::absolute(path).lexically_normal().string();
}

// How every ffmpeg run of a recording begins: quiet but for errors, no keyboard, only the
// protocols the recording uses.
std::vector<std::string> FfmpegArgs(const std::string& ffmpeg) {
    return {ffmpeg,     "-hide_banner", "-loglevel",           "error",
            "-nostdin", "-nostats",     "-protocol_whitelist", kProtocols};
}

std::vector<std::string> VideoPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                       const std::string& video_tmp) {
    const bool yuv = o.codec == RecordCodec::H264;
    std::vector<std::string> a = FfmpegArgs(ffmpeg);
    a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", yuv ? "yuv420p" : "rgb24", "-s",
                       std::to_string(o.width) + "x" + std::to_string(o.height), "-r", FrameRate(),
                       "-i", "pipe:0"});
    if (yuv) {
        // Near-lossless H.264 in 4:2:0, which plays everywhere (browsers, phones, hardware
        // decoders; true lossless would need the High 4:4:4 profile). The frames arrive in
        // BT.709 4:2:0, so ffmpeg converts nothing. At 1600x1200 the encoder is most of a
        // recording's time: "superfast" at CRF 15 gives what "veryfast" at CRF 16 gave (PSNR
        // 45.4 against 45.2 dB, SSIM 0.992 against 0.991 on fast-moving scenes) for 0.6 of its
        // encoding time and about 1.4 times the size; the fastest preset at CRF 4 made 1.3 GB.
        a.insert(a.end(),
                 {"-c:v", "libx264", "-preset", "superfast", "-crf", "15", "-colorspace", "bt709",
                  "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
    } else {
        // Lossless RGB, intra-only, sliced so that several cores encode.
        a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-slicecrc",
                           "0", "-pix_fmt", "bgr0"});
    }
    // NUT keeps the exact frame times (Matroska would round them to milliseconds).
    a.insert(a.end(), {"-aspect", "4:3", "-f", "nut", "-protocol_whitelist", kProtocols, "-y",
                       FileUrl(video_tmp)});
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
                                     const std::string& video_tmp, const std::string& audio_tmp,
                                     const std::string& out) {
    std::vector<std::string> a = FfmpegArgs(ffmpeg);
    a.insert(a.end(),
             {"-i", FileUrl(video_tmp), "-protocol_whitelist", kProtocols, "-i", FileUrl(audio_tmp),
              "-map", "0:v:0", "-map", "1:a:0", "-c", "copy", "-aspect", "4:3"});
    if (!IsMatroska(o.path)) {
        // The muxer's own choice (1/32224000 here) overflows its 32-bit durations after 133 s.
        a.insert(a.end(), {"-video_track_timescale", VideoTimescale()});
    }
    // The container follows the requested name's extension, which `out` keeps.
    a.insert(a.end(), {"-protocol_whitelist", kProtocols, "-y", FileUrl(out)});
    return a;
}

VideoRecorder::VideoRecorder(const RecordOptions& o, std::string ffmpeg)
    : opt_(o),
      ffmpeg_(std::move(ffmpeg)),
      out_(std::filesystem::absolute(o.path).lexically_normal().string()),
      video_tmp_(out_ + ".zembrola-video.nut"),
      audio_tmp_(out_ + (IsMatroska(o.path) ? ".zembrola-audio.nut" : ".zembrola-audio.m4a")),
      mux_tmp_(out_ + ".zembrola-mux" + std::filesystem::path(out_).extension().string()),
      scaler_(o.width, o.height, /*exact_blocks=*/true),
      audio_(
          [this](int rate) {
              audio_encoder_ = StartChild(AudioPassArgs(opt_, ffmpeg_, rate, audio_tmp_), true);
              return audio_encoder_.stdin_fd;
          },
          [this] { return StopNow(); }) {
    for (int i = 0; i < kPoolSize; ++i) {
        free_pictures_.Push(std::make_unique<Picture>());
        free_frames_.Push(std::make_unique<ScaledFrame>());
    }
}

std::unique_ptr<VideoRecorder> VideoRecorder::Start(const RecordOptions& o, std::string& error) {
    const std::string ffmpeg = FindExecutable(o.ffmpeg);
    if (ffmpeg.empty()) {
        error = "cannot record: " + o.ffmpeg + " not found (install the ffmpeg package)";
        return nullptr;
    }
    std::unique_ptr<VideoRecorder> r(new VideoRecorder(o, ffmpeg));
    error = CheckWritable(o.path, r->out_, r->video_tmp_);
    if (!error.empty()) {
        r->finished_ = true;  // nothing to clean up: the check removed its probe
        return nullptr;
    }
    // A vanished encoder shows up as a failed write, not as a signal that ends the show.
    std::signal(SIGPIPE, SIG_IGN);
    r->encoder_ = StartChild(VideoPassArgs(o, ffmpeg, r->video_tmp_), true);
    if (r->encoder_.pid < 0) {
        error = "cannot record: " + ffmpeg + " does not start";
        return nullptr;
    }
    r->StartThreads();
    return r;
}

VideoRecorder::~VideoRecorder() {
    if (!finished_) Discard();
}

void VideoRecorder::StartThreads() {
    // Named, so that a profile or /proc/PID/task tells their time apart.
    converter_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "zb-convert");
        ConvertLoop();
    });
    writer_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "zb-write");
        WriteLoop();
    });
}

void VideoRecorder::StopThreads() {
    full_pictures_.Close();
    if (converter_.joinable()) converter_.join();
    if (writer_.joinable()) writer_.join();
}

namespace {
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Asked by the writer and by Finish while they wait for the encoders: after an interrupted
// show the encoders have until the deadline, and a further signal ends the wait.
bool VideoRecorder::StopNow() {
    if (abandoned_) return true;
    if (const int64_t deadline = deadline_ns_.load(); deadline != 0) {
        if (gInterruptRequested != 0 || SteadyNs() >= deadline) abandoned_ = true;
    }
    return abandoned_;
}

// Asked by the show's thread while it waits for a free picture: a signal abandons the
// recording only when the encoders free nothing within a second of it (a stalled encoder); a
// slow one frees a picture, the show stops at its next event pump and the video is finished.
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

void VideoRecorder::Discard() {
    abandoned_ = true;  // the writer gives up a write the encoder does not take
    StopThreads();
    KillChild(encoder_);
    KillChild(audio_encoder_);
    std::error_code ec;
    std::filesystem::remove(video_tmp_, ec);
    std::filesystem::remove(audio_tmp_, ec);
    std::filesystem::remove(mux_tmp_, ec);
    finished_ = true;
}

void VideoRecorder::AddFrame(const Picture& pic) {
    if (abandoned_) return;
    if (!failure_reported_ && (pipe_broken_ || audio_.Failed())) {
        failure_reported_ = true;
        OutputFailed(opt_.path, "ffmpeg stopped taking the recording");
    }
    std::unique_ptr<Picture> slot =
        free_pictures_.PopUnless([this] { return StopWaitingForPicture(); });
    if (!slot) return;
    ++frames_;
    audio_.VideoAt(frames_ * kDotsPerFrame);
    if (pipe_broken_) {
        free_pictures_.Push(std::move(slot));
        return;
    }
    *slot = pic;
    full_pictures_.Push(std::move(slot));
}

void VideoRecorder::ConvertLoop() {
    while (std::unique_ptr<Picture> pic = full_pictures_.Pop()) {
        std::unique_ptr<ScaledFrame> frame = free_frames_.Pop();
        if (opt_.codec == RecordCodec::H264) {
            scaler_.ScaleYuv420(*pic, *frame);
        } else {
            scaler_.Scale(*pic, frame->Whole(scaler_.FrameBytes()));
        }
        free_pictures_.Push(std::move(pic));
        full_frames_.Push(std::move(frame));
    }
    full_frames_.Close();
}

void VideoRecorder::WriteLoop() {
    const StopWaiting abandoned = [this] { return abandoned_.load(); };
    std::vector<iovec> pieces;
    while (std::unique_ptr<ScaledFrame> frame = full_frames_.Pop()) {
        // A repeated row reaches the pipe as often as it is shown, from one place in memory.
        pieces.clear();
        for (const ScaledFrame::Piece& p : frame->pieces)
            pieces.push_back({frame->bytes.data() + p.at, p.size});
        if (!pipe_broken_ &&
            !WriteAllPieces(encoder_.stdin_fd, pieces.data(), pieces.size(), abandoned)) {
            pipe_broken_ = true;
        }
        free_frames_.Push(std::move(frame));
    }
    writer_done_ = true;
}

std::unique_ptr<AudioDevice> VideoRecorder::WrapAudio(std::unique_ptr<AudioDevice> inner) {
    return MakeTeeAudioDevice(std::move(inner), audio_);
}

std::string VideoRecorder::PassOnLog(const std::string& log) {
    if (log.empty()) return {};
    std::fwrite(log.data(), 1, log.size(), stderr);
    if (log.back() != '\n') std::fputc('\n', stderr);
    std::string first = log.substr(0, log.find('\n'));
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.pop_back();
    return first;
}

namespace {
std::string Failure(const char* what, int rc, const std::string& first_line) {
    std::string e = std::string("ffmpeg failed while ") + what;
    if (rc != 0) e += " (exit " + std::to_string(rc) + ")";
    if (!first_line.empty()) e += ": " + first_line;
    return e;
}
}  // namespace

bool VideoRecorder::Finish(bool interrupted, std::string& error) {
    if (finished_) return false;
    if (interrupted) {
        deadline_ns_ = SteadyNs() + std::chrono::nanoseconds(kGraceAfterInterrupt).count();
    }
    const StopWaiting stop = [this] { return StopNow(); };
    full_pictures_.Close();  // the converter, then the writer, end after the frames queued
    const bool audio_fed = audio_.Finish(frames_ * kDotsPerFrame, kSilentRate);
    while (!writer_done_ && !StopNow()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int video_rc = kWaitStopped, audio_rc = kWaitStopped;
    if (!abandoned_) video_rc = FinishChild(encoder_, stop);
    if (!abandoned_) audio_rc = FinishChild(audio_encoder_, stop);
    if (abandoned_) {
        error = interrupted ? "interrupted before ffmpeg had finished"
                            : "interrupted while ffmpeg was finishing";
        Discard();
        return false;
    }
    const std::string video_log = PassOnLog(ChildLog(encoder_));
    const std::string audio_log = PassOnLog(ChildLog(audio_encoder_));
    bool ok = false;
    if (pipe_broken_ || video_rc != 0 || !video_log.empty()) {
        error = Failure("encoding the picture", video_rc, video_log);
    } else if (!audio_fed || audio_rc != 0 || !audio_log.empty()) {
        error = Failure("encoding the sound", audio_rc, audio_log);
    } else if (frames_ == 0) {
        error = "nothing was shown, nothing recorded";
    } else {
        // Writing the file is a copy of finished tracks: no time limit, but a signal stops it.
        ChildProcess mux =
            StartChild(MuxPassArgs(opt_, ffmpeg_, video_tmp_, audio_tmp_, mux_tmp_), false);
        const int mux_rc = FinishChild(mux, [] { return gInterruptRequested != 0; });
        if (mux_rc == kWaitStopped) {
            KillChild(mux);
            error = "interrupted while ffmpeg was writing the file";
        } else {
            const std::string mux_log = PassOnLog(ChildLog(mux));
            CloseChildLog(mux);
            if (mux_rc != 0 || !mux_log.empty()) {
                error = Failure("writing the file", mux_rc, mux_log);
            } else if (std::rename(mux_tmp_.c_str(), out_.c_str()) != 0) {
                error = std::strerror(errno);
            } else {
                ok = true;
            }
        }
    }
    Discard();
    return ok;
}

}  // namespace zb
