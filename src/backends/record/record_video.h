// --record: every display frame, scaled to one fixed 4:3 size, goes raw through a pipe to an
// ffmpeg child process that encodes the picture track; the sound, on the same virtual clock,
// goes through a second pipe to another ffmpeg that encodes the sound track; at the end a third
// run copies both into a temporary file beside the requested one, which is then renamed to it.
// Every name reaches ffmpeg as an absolute file: URL, and only the file and pipe protocols are
// allowed, so no file name is taken for an option or a network address. Anything ffmpeg prints
// (it runs at log level "error") or a non-zero exit is a failed recording.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/common/picture_scaler.h"
#include "backends/record/record_audio.h"
#include "backends/record/record_channel.h"
#include "backends/record/record_process.h"
#include "platform/audio.h"
#include "platform/picture.h"

namespace zb {

enum class RecordCodec { H264, Ffv1 };

struct RecordOptions {
    std::string path;  // .mkv or .mp4 (or another MP4-family name: .mov, .m4v)
    RecordCodec codec = RecordCodec::H264;
    int width = 1600, height = 1200;  // 320x200 in 5x6 blocks: a 4:3 picture, every pixel alike
    std::string ffmpeg = "ffmpeg";    // looked up through PATH
};

// "h264" or "ffv1"; false for anything else.
bool ParseRecordCodec(const std::string& name, RecordCodec& out);
// Empty when the options make sense, else why not (a usage error).
std::string CheckRecordOptions(const RecordOptions& o);

// The encoder's argument vectors (argv[0] is the ffmpeg path); the files are absolute paths.
std::vector<std::string> VideoPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                       const std::string& video_tmp);
std::vector<std::string> AudioPassArgs(const RecordOptions& o, const std::string& ffmpeg, int rate,
                                       const std::string& audio_tmp);
std::vector<std::string> MuxPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                     const std::string& video_tmp, const std::string& audio_tmp,
                                     const std::string& out);
// `path` as ffmpeg must get it to take it for a plain file: "file:" and the absolute path.
std::string FileUrl(const std::string& path);

class VideoRecorder {
  public:
    // Checks that the file can be written and starts the encoder; nullptr with `error` set
    // ("cannot write FILE: REASON", or why ffmpeg cannot be had) when not.
    static std::unique_ptr<VideoRecorder> Start(const RecordOptions& o, std::string& error);
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // One display frame (every frame, whether a retrace wait ended it or not). An encoder that
    // has stopped reading is an output failure (program_exit.h). While the encoder is behind
    // and the pipe full, a signal that arrives (gInterruptRequested) abandons the recording
    // when the encoders take nothing more within kStallAfterSignal.
    void AddFrame(const Picture& pic);
    // The recording begins later than the show (--start-at): call before the show, then Begin
    // at the start point with the machine time at which its first frame starts.
    void WaitForBegin() { audio_.WaitForBegin(); }
    void Begin(uint64_t dots) { audio_.Begin(dots); }
    // `inner` with its rendered samples also going to the recording's sound track.
    std::unique_ptr<AudioDevice> WrapAudio(std::unique_ptr<AudioDevice> inner);
    // Ends both tracks after the frames added so far and writes the file. False with `error`
    // (why the file was not written). After an interrupted show (`interrupted`) the encoders
    // get kGraceAfterInterrupt to finish; a signal that arrives meanwhile, or an encoder that
    // takes longer, abandons the recording: the encoders are killed and the temporary files
    // removed.
    bool Finish(bool interrupted, std::string& error);
    uint64_t Frames() const { return frames_; }
    // Long enough for the frames still queued at 1600x1200 on a slow machine; a second signal
    // ends the wait at once.
    static constexpr std::chrono::milliseconds kGraceAfterInterrupt{10000};
    // How long a signal waits for a stalled encoder to take a picture during the show.
    static constexpr std::chrono::milliseconds kStallAfterSignal{1000};

  private:
    VideoRecorder(const RecordOptions& o, std::string ffmpeg);
    void StartThreads();
    void StopThreads();
    void Discard();
    // True once the recording is abandoned; decides so when a signal has arrived or the
    // grace after an interrupt is over. Asked where the show's thread would wait.
    bool StopNow();
    bool StopWaitingForPicture();
    // Writes what ffmpeg printed to standard error; the first line, or "".
    static std::string PassOnLog(const std::string& log);
    // The show's thread hands pictures to the converter, the converter frames to the writer.
    void ConvertLoop();
    void WriteLoop();

    RecordOptions opt_;
    std::string ffmpeg_;
    std::string out_;  // absolute path of the file to write
    std::string video_tmp_, audio_tmp_, mux_tmp_;
    PictureScaler scaler_;
    ChildProcess encoder_, audio_encoder_;
    AudioTrack audio_;
    Channel<Picture> free_pictures_, full_pictures_;
    Channel<ScaledFrame> free_frames_, full_frames_;
    std::thread converter_, writer_;
    uint64_t frames_ = 0;
    std::atomic<bool> pipe_broken_{false};
    std::atomic<bool> writer_done_{false};
    std::atomic<bool> abandoned_{false};
    bool failure_reported_ = false;
    // Nanoseconds of the steady clock (0: none): the end of the grace after an interrupted
    // show, and when a signal was first seen while the show waited for the encoders.
    std::atomic<int64_t> deadline_ns_{0};
    std::atomic<int64_t> signal_seen_ns_{0};
    bool finished_ = false;
};

}  // namespace zb
