// --record end to end: a short show becomes a video with one picture per display frame and a
// sound track exactly as long; usage errors and a missing ffmpeg are reported.
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture_tools.h"
#include "platform/timing.h"

namespace zb::test {
namespace {

long FramesLine(const RunResult& r) {
    for (const auto& line : r.trace) {
        const auto sp = line.find(' ');
        if (sp != std::string::npos && line.compare(sp, 8, " frames ") == 0) {
            return std::stol(line.substr(sp + 8));
        }
    }
    return -1;
}

struct RecordCase {
    const char* file;
    const char* codec;
    const char* video_codec;
    const char* audio_codec;
    long audio_slack;  // sample frames the encoder may add (AAC's priming and padding)
    bool exact_rate;   // MP4 keeps the rational rate; Matroska stores milliseconds
};

TEST(Record, VideoHasEveryDisplayFrameAndSoundAsLong) {
    if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    const auto dir = TempDir("record");
    for (const RecordCase c : {RecordCase{"show.mkv", "h264", "h264", "flac", 0, false},
                               RecordCase{"show.mp4", "h264", "h264", "aac", 2048, true},
                               RecordCase{"lossless.mkv", "ffv1", "ffv1", "flac", 0, false}}) {
        SCOPED_TRACE(c.file);
        const auto file = dir / c.file;
        const RunResult r = RunProgram({"--headless", "--keys", ShortShowKeys(), "--seed", "1",
                                        "--record", file.string(), "--record-codec", c.codec},
                                       dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("Shut down complete..."), std::string::npos);
        const long frames = FramesLine(r);
        const long retraces = TraceRetrace(r, "exit", "0");
        ASSERT_GT(retraces, 300);
        // Frames pass while the title waits and the logo is held: more frames than retraces.
        EXPECT_GT(frames, retraces);
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".zembrola-video.nut"));

        const ToolResult v = RunTool(
            {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
             "stream=codec_name,width,height,display_aspect_ratio,"
             "r_frame_rate,nb_read_packets,duration:format=duration",
             "-of", "default=noprint_wrappers=1", file.string()},
            dir / "video.txt");
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(ProbeValue(v.out, "codec_name"), c.video_codec);
        EXPECT_EQ(ProbeValue(v.out, "width"), "960");
        EXPECT_EQ(ProbeValue(v.out, "height"), "720");
        EXPECT_EQ(ProbeValue(v.out, "display_aspect_ratio"), "4:3");
        if (c.exact_rate) {
            EXPECT_EQ(ProbeValue(v.out, "r_frame_rate"), "125875/1796");  // 25175000/359200
        }
        const double seconds = double(frames) * kDotsPerFrame / kDotsPerSecond;
        // The picture track's own duration (MP4), else the file's (Matroska has none per track).
        std::string duration = ProbeValue(v.out, "duration");
        if (duration == "N/A") duration = v.out.substr(v.out.rfind("duration=") + 9);
        EXPECT_NEAR(std::atof(duration.c_str()), seconds, 0.0015);
        EXPECT_EQ(ProbeValue(v.out, "nb_read_packets"), std::to_string(frames));

        const ToolResult a = RunTool(
            {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
             "stream=codec_name,sample_rate", "-of", "default=noprint_wrappers=1", file.string()},
            dir / "audio.txt");
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(ProbeValue(a.out, "codec_name"), c.audio_codec);
        const long rate = std::atol(ProbeValue(a.out, "sample_rate").c_str());
        ASSERT_GT(rate, 0);
        // Decode the whole track and count its sample frames.
        const ToolResult pcm = RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-map",
                                        "0:a:0", "-f", "s16le", "-ac", "2", "pipe:1"},
                                       dir / "audio.pcm");
        ASSERT_TRUE(pcm.ok);
        const long samples = static_cast<long>(pcm.out.size() / 4);
        const long expected =
            static_cast<long>(uint64_t(frames) * kDotsPerFrame * uint64_t(rate) / kDotsPerSecond);
        EXPECT_GE(samples, expected - 1);
        EXPECT_LE(samples, expected + 1 + c.audio_slack);
    }
}

TEST(Record, MissingFfmpegIsExitCode1WithAMessage) {
    const auto dir = TempDir("noffmpeg");
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", (dir / "empty").c_str(), 1);
    const RunResult r = RunProgram(
        {"--headless", "--keys", "5,x,x,x", "--record", (dir / "out.mp4").string()}, dir, false);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
}

TEST(Record, UsageErrorsAreExitCode2) {
    const auto dir = TempDir("recordargs");
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--headless", "--record", (dir / "out.avi").string()},
          {"--headless", "--record", (dir / "out.mp4").string(), "--record-codec", "ffv1"},
          {"--headless", "--record", (dir / "out.mkv").string(), "--record-codec", "vp9"},
          {"--headless", "--trace-frames"}}) {
        const RunResult r = RunProgram(args, dir, false);
        EXPECT_EQ(r.exit_code, 2) << args[2];
        EXPECT_FALSE(r.err.empty()) << args[2];
    }
}

}  // namespace
}  // namespace zb::test
