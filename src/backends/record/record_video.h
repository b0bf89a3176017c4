// --record: every display frame, scaled to one fixed 4:3 size, goes raw through a pipe to an
// ffmpeg child process that encodes the picture track. The frames are cut into segments of
// consecutive frames, each encoded by an ffmpeg of its own (so it begins with a key frame), and
// several segments are encoded at once: one encoder cannot use many processors. The sound, on
// the same virtual clock, goes through another pipe to another ffmpeg that encodes the sound
// track; at the end a last run joins the segments without encoding them again (ffmpeg's concat
// demuxer, which places every segment after the ones before it) and copies them and the sound
// into a temporary file beside the requested one, which is then renamed to it. The segments
// and the list that joins them live in a folder beside the requested file. Every name reaches
// ffmpeg as an absolute file: URL, and only the file and pipe protocols are allowed, so no file
// name is taken for an option or a network address. Anything ffmpeg prints (it runs at log
// level "error") or a non-zero exit is a failed recording.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/common/picture_scaler.h"
#include "backends/record/record_audio.h"
#include "backends/record/record_channel.h"
#include "backends/record/record_process.h"
#include "platform/audio.h"
#include "platform/picture.h"
#include "session/record_options.h"

namespace zb {

// How a recording is cut up: `encoders` segments of `segment_frames` frames at once, each
// encoder on `threads` threads.
struct RecordPlan {
    int encoders, threads, segment_frames;
};
RecordPlan PlanRecording(const RecordOptions& o, int usable_cpus);

// The x264 settings of a --record-quality.
struct X264Settings {
    const char* preset;
    int crf;
    const char* params;  // x264's own options over the preset's (-x264-params), or nullptr
};
const X264Settings& SettingsOf(RecordQuality q);

// The encoder's argument vectors (argv[0] is the ffmpeg path); the files are absolute paths.
// One segment of the picture on `threads` threads:
std::vector<std::string> VideoPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                       int threads, const std::string& segment);
std::vector<std::string> AudioPassArgs(const RecordOptions& o, const std::string& ffmpeg, int rate,
                                       const std::string& audio_tmp);
// The segments named by the concat list `segment_list`, joined, with the sound:
std::vector<std::string> MuxPassArgs(const RecordOptions& o, const std::string& ffmpeg,
                                     const std::string& segment_list, const std::string& audio_tmp,
                                     const std::string& out);
// The concat list of segments that begin at the frames `starts` (the first at 0), of a picture
// track of `frames` frames, named by their index (SegmentName) beside the list: each segment
// with its duration, so that every frame keeps its time (a segment's own duration, taken from
// its file, counts the encoder's delay).
std::string SegmentList(const std::vector<uint64_t>& starts, uint64_t frames);
std::string SegmentName(size_t index);
// `path` made absolute and lexically normal (as it is, normal, when there is no current folder).
std::string AbsolutePath(const std::string& path);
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
    // (why the file was not written). A signal while the encoders finish abandons the
    // recording at once: the encoders are killed and the temporary files removed. After an
    // interrupted show (`interrupted`) the encoders get kGraceAfterInterrupt to finish, and
    // one that takes longer abandons the recording too.
    bool Finish(bool interrupted, std::string& error);
    uint64_t Frames() const { return frames_; }
    // Long enough for the frames still queued at 1600x1200 on a slow machine; a second signal
    // ends the wait at once.
    static constexpr std::chrono::milliseconds kGraceAfterInterrupt{10000};
    // How long a signal waits for a stalled encoder to take a picture during the show.
    static constexpr std::chrono::milliseconds kStallAfterSignal{1000};

  private:
    struct Segment;
    // Pictures queued for the encoders, bounded by their bytes; the show waits when the bound
    // is reached (the encoders are behind).
    class PictureBudget;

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
    // The show's thread puts every picture into the segment being filled; each encoder thread
    // takes the next segment to encode, converts its pictures and writes them to its ffmpeg.
    void NewSegment();
    // The frames of a segment are written out in full into buffers lent to its pipe
    // (PipeWriter): a buffer is filled again only once the encoder has read the frame in it,
    // and a segment keeps its buffers until its encoder has ended.
    using FrameRing = std::vector<std::vector<uint8_t>>;
    static constexpr size_t kRingFrames = 2;
    void EncodeLoop();
    void EncodeSegment(Segment& s, PictureScaler& scaler);
    // Waits for the ffmpeg of `s` (or only looks, with `wait` false); true once it has ended
    // and its exit code and log are kept.
    bool Reap(Segment& s, bool wait);
    std::string SegmentFile(const Segment& s) const;

    RecordOptions opt_;
    RecordPlan plan_;
    std::string ffmpeg_;
    std::string out_;          // absolute path of the file to write
    std::string segment_dir_;  // the segments and their list
    std::string audio_tmp_, mux_tmp_;
    ChildProcess audio_encoder_;
    AudioTrack audio_;
    std::unique_ptr<PictureBudget> budget_;
    // Every segment so far, in order (only the show's thread adds to it); the encoders take
    // them from `to_encode_`.
    std::vector<std::unique_ptr<Segment>> segments_;
    Segment* filling_ = nullptr;
    Channel<Segment*> to_encode_;
    std::vector<std::thread> encoders_;
    std::atomic<int> encoders_done_{0};
    uint64_t frames_ = 0;
    std::atomic<bool> pipe_broken_{false};
    std::atomic<bool> abandoned_{false};
    bool failure_reported_ = false;
    // Why the first segment whose encoder ended badly failed, as the show reports it.
    std::mutex failure_mutex_;
    std::string segment_failure_;
    // Nanoseconds of the steady clock (0: none): the end of the grace after an interrupted
    // show, and when a signal was first seen while the show waited for the encoders.
    std::atomic<int64_t> deadline_ns_{0};
    std::atomic<int64_t> signal_seen_ns_{0};
    std::atomic<bool> finishing_{false};  // Finish has begun: a signal ends every wait
    bool finished_ = false;
};

}  // namespace zb
