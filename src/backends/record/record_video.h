// --record: every display frame, scaled to one fixed 4:3 size, goes raw through a pipe to an
// ffmpeg child process that encodes the picture track; the sound, on the same virtual clock,
// goes through a second pipe to another ffmpeg that encodes the sound track; at the end a third
// run copies both into the requested file.
#pragma once
#include <atomic>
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
    int width = 960, height = 720;
    std::string ffmpeg = "ffmpeg";  // looked up through PATH
};

// "h264" or "ffv1"; false for anything else.
bool ParseRecordCodec(const std::string& name, RecordCodec& out);
// Empty when the options make sense, else why not (a usage error).
std::string CheckRecordOptions(const RecordOptions& o);

// The encoder's argument vectors (argv[0] is the ffmpeg path).
std::vector<std::string> VideoPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                       const std::string& video_tmp);
std::vector<std::string> AudioPassArgs(const RecordOptions& o, const std::string& ffmpeg, int rate,
                                       const std::string& audio_tmp);
std::vector<std::string> MuxPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                     const std::string& video_tmp, const std::string& audio_tmp);

class VideoRecorder {
  public:
    // Starts the encoder; nullptr with `error` set when ffmpeg is missing or cannot start.
    static std::unique_ptr<VideoRecorder> Start(const RecordOptions& o, std::string& error);
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // One display frame (every frame, whether a retrace wait ended it or not).
    void AddFrame(const Picture& pic);
    // `inner` with its rendered samples also going to the recording's sound track.
    std::unique_ptr<AudioDevice> WrapAudio(std::unique_ptr<AudioDevice> inner);
    // Ends both tracks after the frames added so far and writes the file. False with `error`.
    bool Finish(std::string& error);
    uint64_t Frames() const { return frames_; }

  private:
    using Bytes = std::vector<uint8_t>;
    VideoRecorder(const RecordOptions& o, std::string ffmpeg);
    void StartThreads();
    void StopThreads();
    void Discard();
    // The show's thread hands pictures to the converter, the converter frames to the writer.
    void ConvertLoop();
    void WriteLoop();

    RecordOptions opt_;
    std::string ffmpeg_;
    std::string video_tmp_, audio_tmp_;
    PictureScaler scaler_;
    ChildProcess encoder_, audio_encoder_;
    AudioTrack audio_;
    Channel<Picture> free_pictures_, full_pictures_;
    Channel<Bytes> free_frames_, full_frames_;
    std::thread converter_, writer_;
    uint64_t frames_ = 0;
    std::atomic<bool> pipe_broken_{false};
    bool finished_ = false;
};

}  // namespace zb
