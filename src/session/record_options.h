// --record, --record-codec and --record-quality: what a recording is asked for (file, codec,
// picture size, how it is cut up), and the checks that make a bad request a usage error before the
// show.
#pragma once
#include <string>

namespace zb {

enum class RecordCodec { H264, Ffv1 };
// How the H.264 track trades size for loss and encoding time: Standard (the default), Fast (the
// least processor time and loss, the largest file), Small (the smallest, a little more loss).
enum class RecordQuality { Standard, Fast, Small };

struct RecordOptions {
    std::string path;  // .mkv or .mp4 (or another MP4-family name: .mov, .m4v)
    RecordCodec codec = RecordCodec::H264;
    RecordQuality quality = RecordQuality::Standard;
    int width = 1600, height = 1200;  // 320x200 in 5x6 blocks: a 4:3 picture, every pixel alike
    std::string ffmpeg = "ffmpeg";    // looked up through PATH
    // Segments encoded at once, and frames a segment (the last one may be shorter); 0 chooses
    // from the number of usable processors and the default length.
    int encoders = 0;
    int segment_frames = 0;
};

// "h264" or "ffv1"; false for anything else.
bool ParseRecordCodec(const std::string& name, RecordCodec& out);
// "standard", "fast" or "small"; false for anything else.
bool ParseRecordQuality(const std::string& name, RecordQuality& out);
// Empty when the options make sense, else why not (a usage error).
std::string CheckRecordOptions(const RecordOptions& o);
// The extension of `path` in lower case, with its dot (".mkv"), or "".
std::string LowerExtension(const std::string& path);

}  // namespace zb
