#include "backends/record/record_video.h"

#include <csignal>
#include <filesystem>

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

std::vector<std::string> VideoPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                       const std::string& video_tmp) {
    const bool yuv = o.codec == RecordCodec::H264;
    std::vector<std::string> a{ffmpeg,
                               "-hide_banner",
                               "-loglevel",
                               "error",
                               "-nostdin",
                               "-f",
                               "rawvideo",
                               "-pix_fmt",
                               yuv ? "yuv420p" : "rgb24",
                               "-s",
                               std::to_string(o.width) + "x" + std::to_string(o.height),
                               "-r",
                               FrameRate(),
                               "-i",
                               "pipe:0"};
    if (yuv) {
        // Near-lossless H.264 in 4:2:0, which plays everywhere (browsers, phones, hardware
        // decoders; true lossless would need the High 4:4:4 profile). The frames arrive in
        // BT.709 4:2:0, so ffmpeg converts nothing; the fastest preset keeps the encoder
        // ahead of the show (at this rate the presets differ in file size, not in quality).
        a.insert(a.end(),
                 {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "4", "-colorspace", "bt709",
                  "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
    } else {
        // Lossless RGB, intra-only, sliced so that several cores encode.
        a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-slicecrc",
                           "0", "-pix_fmt", "bgr0"});
    }
    // NUT keeps the exact frame times (Matroska would round them to milliseconds).
    a.insert(a.end(), {"-aspect", "4:3", "-f", "nut", "-y", video_tmp});
    return a;
}

std::vector<std::string> AudioPassArgs(const RecordOptions& o, const std::string& ffmpeg, int rate,
                                       const std::string& audio_tmp) {
    std::vector<std::string> a{
        ffmpeg, "-hide_banner",       "-loglevel", "error", "-nostdin", "-f",    "s16le",
        "-ar",  std::to_string(rate), "-ac",       "2",     "-i",       "pipe:0"};
    if (IsMatroska(o.path)) {
        a.insert(a.end(), {"-c:a", "flac"});
    } else {
        a.insert(a.end(), {"-c:a", "aac", "-b:a", "256k"});
    }
    a.insert(a.end(), {"-f", "nut", "-y", audio_tmp});
    return a;
}

std::vector<std::string> MuxPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                     const std::string& video_tmp, const std::string& audio_tmp) {
    return {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-i",    video_tmp,
            "-i",   audio_tmp,      "-map",      "0:v:0", "-map",     "1:a:0", "-c",
            "copy", "-aspect",      "4:3",       "-y",    o.path};
}

VideoRecorder::VideoRecorder(const RecordOptions& o, std::string ffmpeg)
    : opt_(o),
      ffmpeg_(std::move(ffmpeg)),
      video_tmp_(o.path + ".zembrola-video.nut"),
      audio_tmp_(o.path + ".zembrola-audio.nut"),
      scaler_(o.width, o.height),
      audio_([this](int rate) {
          audio_encoder_ = StartChild(AudioPassArgs(opt_, ffmpeg_, rate, audio_tmp_), true);
          return audio_encoder_.stdin_fd;
      }) {
    const size_t bytes =
        o.codec == RecordCodec::H264 ? scaler_.Yuv420Bytes() : scaler_.FrameBytes();
    for (int i = 0; i < kPoolSize; ++i) {
        free_pictures_.Push(std::make_unique<Picture>());
        free_frames_.Push(std::make_unique<Bytes>(bytes));
    }
}

std::unique_ptr<VideoRecorder> VideoRecorder::Start(const RecordOptions& o, std::string& error) {
    const std::string ffmpeg = FindExecutable(o.ffmpeg);
    if (ffmpeg.empty()) {
        error = "cannot record: " + o.ffmpeg + " not found (install the ffmpeg package)";
        return nullptr;
    }
    std::unique_ptr<VideoRecorder> r(new VideoRecorder(o, ffmpeg));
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
    converter_ = std::thread([this] { ConvertLoop(); });
    writer_ = std::thread([this] { WriteLoop(); });
}

void VideoRecorder::StopThreads() {
    full_pictures_.Close();
    if (converter_.joinable()) converter_.join();
    if (writer_.joinable()) writer_.join();
}

void VideoRecorder::Discard() {
    StopThreads();
    FinishChild(encoder_);
    FinishChild(audio_encoder_);
    std::error_code ec;
    std::filesystem::remove(video_tmp_, ec);
    std::filesystem::remove(audio_tmp_, ec);
    finished_ = true;
}

void VideoRecorder::AddFrame(const Picture& pic) {
    ++frames_;
    audio_.VideoAt(frames_ * kDotsPerFrame);
    if (pipe_broken_) return;
    std::unique_ptr<Picture> slot = free_pictures_.Pop();
    *slot = pic;
    full_pictures_.Push(std::move(slot));
}

void VideoRecorder::ConvertLoop() {
    while (std::unique_ptr<Picture> pic = full_pictures_.Pop()) {
        std::unique_ptr<Bytes> frame = free_frames_.Pop();
        if (opt_.codec == RecordCodec::H264) {
            scaler_.ScaleYuv420(*pic, frame->data());
        } else {
            scaler_.Scale(*pic, frame->data());
        }
        free_pictures_.Push(std::move(pic));
        full_frames_.Push(std::move(frame));
    }
    full_frames_.Close();
}

void VideoRecorder::WriteLoop() {
    while (std::unique_ptr<Bytes> frame = full_frames_.Pop()) {
        if (!pipe_broken_ && !WriteAll(encoder_.stdin_fd, frame->data(), frame->size())) {
            pipe_broken_ = true;
        }
        free_frames_.Push(std::move(frame));
    }
}

std::unique_ptr<AudioDevice> VideoRecorder::WrapAudio(std::unique_ptr<AudioDevice> inner) {
    return MakeTeeAudioDevice(std::move(inner), audio_);
}

bool VideoRecorder::Finish(std::string& error) {
    if (finished_) return false;
    StopThreads();
    const bool audio_fed = audio_.Finish(frames_ * kDotsPerFrame, kSilentRate);
    const int video_rc = FinishChild(encoder_);
    const bool audio_ok = FinishChild(audio_encoder_) == 0 && audio_fed;
    bool ok = false;
    if (pipe_broken_ || video_rc != 0) {
        error = "ffmpeg failed while encoding the picture (exit " + std::to_string(video_rc) + ")";
    } else if (!audio_ok) {
        error = "ffmpeg failed while encoding the sound";
    } else if (frames_ == 0) {
        error = "nothing was shown, nothing recorded";
    } else {
        ChildProcess mux = StartChild(MuxPassArgs(opt_, ffmpeg_, video_tmp_, audio_tmp_), false);
        const int mux_rc = FinishChild(mux);
        ok = mux_rc == 0;
        if (!ok) error = "ffmpeg failed while writing " + opt_.path;
    }
    Discard();
    return ok;
}

}  // namespace zb
