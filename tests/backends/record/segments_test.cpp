// A recording cut into segments that several encoders take at once: the list that joins them
// keeps every frame's time, and the joined file holds every frame once, in order, at its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "backends/common/picture_scaler.h"
#include "backends/record/record_video.h"
#include "platform/timing.h"
#include "support/child_process.h"
#include "support/run_program.h"

namespace zb {
namespace {

// Exact time of frame n in microseconds, as a real number.
double FrameMicros(uint64_t n) {
    return double(n) * kDotsPerFrame * 1e6 / kDotsPerSecond;
}

TEST(RecordSegments, TheListStartsEverySegmentAtItsFirstFramesTime) {
    struct Case {
        std::vector<uint64_t> starts;
        uint64_t frames;
    };
    std::vector<uint64_t> many;  // long enough for rounding each duration alone to drift
    for (uint64_t f = 0; f < 7 * 3000; f += 7) many.push_back(f);
    for (const Case& c : {Case{{0}, 1}, Case{{0, 150, 300}, 301}, Case{many, 7 * 3000 - 3}}) {
        SCOPED_TRACE(c.starts.size());
        std::istringstream list(SegmentList(c.starts, c.frames));
        std::string line;
        std::getline(list, line);
        EXPECT_EQ(line, "ffconcat version 1.0");
        uint64_t at_us = 0;
        for (size_t i = 0; i < c.starts.size(); ++i) {
            // The segment begins where the durations before it end: within half a microsecond
            // of its first frame (the stream's time base has ticks of 14 us at this rate).
            EXPECT_LE(std::fabs(double(at_us) - FrameMicros(c.starts[i])), 0.5) << i;
            ASSERT_TRUE(std::getline(list, line));
            EXPECT_EQ(line, "file " + SegmentName(i));
            ASSERT_TRUE(std::getline(list, line));
            ASSERT_EQ(line.rfind("duration ", 0), 0u) << line;
            const std::string d = line.substr(9);
            const size_t dot = d.find('.');
            ASSERT_EQ(d.size() - dot, 7u) << d;  // whole microseconds
            at_us += std::stoull(d.substr(0, dot)) * 1000000 + std::stoull(d.substr(dot + 1));
        }
        EXPECT_LE(std::fabs(double(at_us) - FrameMicros(c.frames)), 0.5);
        EXPECT_FALSE(std::getline(list, line)) << line;
    }
    EXPECT_EQ(SegmentName(12), "000012.nut");
}

TEST(RecordSegments, EncodersAndThreadsFitTheProcessors) {
    struct Case {
        int encoders_asked, cpus;
        int encoders, threads;
    };
    // One single-threaded encoder per processor up to four, then the processors shared out
    // as threads (rounded up); an asked number of encoders shares them rounded down.
    for (const Case c : {Case{0, 1, 1, 1}, Case{0, 2, 2, 1}, Case{0, 3, 3, 1}, Case{0, 4, 4, 1},
                         Case{0, 5, 4, 2}, Case{0, 8, 4, 2}, Case{0, 9, 4, 3}, Case{0, 15, 4, 4},
                         Case{0, 16, 4, 4}, Case{0, 17, 4, 5}, Case{0, 64, 4, 16}, Case{0, 0, 1, 1},
                         Case{0, -3, 1, 1}, Case{2, 15, 2, 7}, Case{4, 2, 4, 1}}) {
        RecordOptions o;
        o.encoders = c.encoders_asked;
        const RecordPlan p = PlanRecording(o, c.cpus);
        EXPECT_EQ(p.encoders, c.encoders) << c.cpus;
        EXPECT_EQ(p.threads, c.threads) << c.cpus;
        EXPECT_GT(p.segment_frames, 0);
    }
    RecordOptions o;
    o.segment_frames = 9;
    EXPECT_EQ(PlanRecording(o, 4).segment_frames, 9);
}

// Each --record-quality reaches the encoder as its own preset, CRF and x264 options over the
// preset's (README's recording section has the table they come from).
TEST(RecordSegments, EveryQualityHasItsOwnEncoderSettings) {
    struct Case {
        RecordQuality quality;
        const char* preset;
        const char* crf;
        const char* params;
    };
    const Case cases[] = {{RecordQuality::Standard, "veryfast", "19",
                           "subme=0:8x8dct=0:me=dia:b-adapt=0:rc-lookahead=20"},
                          {RecordQuality::Fast, "ultrafast", "14", "cabac=1"},
                          {RecordQuality::Small, "veryfast", "20",
                           "subme=0:8x8dct=0:me=dia:b-adapt=0:rc-lookahead=20"}};
    for (const Case& c : cases) {
        RecordOptions o;
        o.path = "show.mp4";
        o.quality = c.quality;
        const std::vector<std::string> a = VideoPassArgs(o, "/usr/bin/ffmpeg", 2, "/tmp/s.nut");
        const auto after = [&](const char* option) {
            const auto it = std::find(a.begin(), a.end(), option);
            return it == a.end() || it + 1 == a.end() ? std::string("(none)") : *(it + 1);
        };
        EXPECT_EQ(after("-preset"), c.preset) << c.preset << " " << c.crf;
        EXPECT_EQ(after("-crf"), c.crf) << c.preset << " " << c.crf;
        EXPECT_EQ(after("-x264-params"), c.params) << c.preset;
        EXPECT_EQ(after("-threads"), "2");
    }
    // The lossless codec has no x264 settings.
    RecordOptions o;
    o.path = "show.mkv";
    o.codec = RecordCodec::Ffv1;
    o.quality = RecordQuality::Fast;
    const std::vector<std::string> a = VideoPassArgs(o, "/usr/bin/ffmpeg", 2, "/tmp/s.nut");
    EXPECT_EQ(std::find(a.begin(), a.end(), "-preset"), a.end());
}

// Frame n: a pattern that moves with n and a bar whose row is n, so that no two frames are
// alike and every frame tells where it belongs.
Picture Frame(int n) {
    Picture p;
    p.kind = Picture::Kind::Graphics;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x)
            p.pixels[y * 320 + x] = static_cast<uint8_t>(((x + 3 * n) / 8 + (y + n) / 8) & 15);
    }
    for (int x = 0; x < 320; ++x) p.pixels[(5 * n % 200) * 320 + x] = 16;
    for (int k = 0; k < 16; ++k) {
        p.dac[3 * k] = static_cast<uint8_t>(4 * k);
        p.dac[3 * k + 1] = static_cast<uint8_t>(63 - 4 * k);
        p.dac[3 * k + 2] = static_cast<uint8_t>(k * 7 % 64);
    }
    p.dac[48] = p.dac[49] = p.dac[50] = 63;
    return p;
}

// Records `frames` frames of Frame(n) at 320x200 with the plan given; the recorder's error, or
// "" when the file was written. H.264 is near-lossless (the fast settings, CRF 14), so that two
// encodings of a frame stay close and a frame out of place stands out.
std::string Record(const std::filesystem::path& file, RecordCodec codec, int frames, int encoders,
                   int segment_frames) {
    RecordOptions o;
    o.path = file.string();
    o.codec = codec;
    o.quality = RecordQuality::Fast;
    o.width = 320;
    o.height = 200;
    o.encoders = encoders;
    o.segment_frames = segment_frames;
    std::string error;
    std::unique_ptr<VideoRecorder> r = VideoRecorder::Start(o, error);
    if (!r) return error;
    for (int n = 0; n < frames; ++n) r->AddFrame(Frame(n));
    return r->Finish(false, error) ? "" : error;
}

test::ChildResult Decode(const std::filesystem::path& file) {
    test::ChildOptions on_path;
    on_path.search_path = true;
    return test::RunChild({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-f",
                           "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
                          on_path);
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// Three encoders on segments of 7 frames (the last one shorter): lossless, every decoded frame
// is its picture; in H.264 every frame has its exact time, every segment begins with a key
// frame and the frames are those of one encoder taking them all, to within coding noise (two
// lossy encodings of the same frames, compared in RGB).
TEST(RecordSegments, SegmentsJoinIntoEveryFrameInOrderAtItsTime) {
    if (!test::HaveProgram("ffmpeg") || !test::HaveProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg not installed";
    const auto dir = test::TempDir("segments");
    constexpr int kFrames = 40, kSegment = 7;
    constexpr size_t kFrameBytes = 320 * 200 * 3;
    PictureScaler scaler(320, 200, /*exact_blocks=*/true);

    ASSERT_EQ(Record(dir / "lossless.mkv", RecordCodec::Ffv1, kFrames, 3, kSegment), "");
    const test::ChildResult lossless = Decode(dir / "lossless.mkv");
    ASSERT_EQ(lossless.exit_code, 0) << lossless.err;
    ASSERT_EQ(lossless.out.size(), kFrames * kFrameBytes);
    std::vector<uint8_t> expected(kFrameBytes);
    for (int n = 0; n < kFrames; ++n) {
        scaler.Scale(Frame(n), expected.data());
        EXPECT_EQ(lossless.out.compare(n * kFrameBytes, kFrameBytes,
                                       reinterpret_cast<const char*>(expected.data()), kFrameBytes),
                  0)
            << "frame " << n;
    }

    ASSERT_EQ(Record(dir / "split.mp4", RecordCodec::H264, kFrames, 3, kSegment), "");
    ASSERT_EQ(Record(dir / "whole.mp4", RecordCodec::H264, kFrames, 1, 1000), "");
    // Only the files asked for are left.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"lossless.mkv", "split.mp4", "whole.mp4"}));

    test::ChildOptions on_path;
    on_path.search_path = true;
    const test::ChildResult packets =
        test::RunChild({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                        "packet=pts,flags", "-of", "csv=p=0", (dir / "split.mp4").string()},
                       on_path);
    ASSERT_EQ(packets.exit_code, 0) << packets.err;
    std::vector<long> pts;
    std::vector<bool> key(kFrames, false);
    std::istringstream in(packets.out);
    for (std::string line; std::getline(in, line);) {
        const long t = std::stol(line);
        pts.push_back(t);
        if (line.find('K') != std::string::npos && t % 1796 == 0 && t / 1796 < kFrames)
            key[t / 1796] = true;
    }
    std::sort(pts.begin(), pts.end());
    ASSERT_EQ(pts.size(), size_t(kFrames));
    for (int n = 0; n < kFrames; ++n) {
        EXPECT_EQ(pts[n], 1796L * n) << "frame " << n;  // 1/125875 s ticks
        if (n % kSegment == 0) {
            EXPECT_TRUE(key[n]) << "segment at frame " << n;
        }
    }

    const test::ChildResult split = Decode(dir / "split.mp4");
    const test::ChildResult whole = Decode(dir / "whole.mp4");
    ASSERT_EQ(split.exit_code, 0) << split.err;
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    ASSERT_EQ(split.out.size(), kFrames * kFrameBytes);
    ASSERT_EQ(whole.out.size(), kFrames * kFrameBytes);
    const auto* a = reinterpret_cast<const uint8_t*>(split.out.data());
    const auto* b = reinterpret_cast<const uint8_t*>(whole.out.data());
    for (int n = 0; n < kFrames; ++n) {
        const double same = Psnr(a + n * kFrameBytes, b + n * kFrameBytes, kFrameBytes);
        EXPECT_GT(same, 32) << "frame " << n;
        // The neighbouring frame is far from it: a frame out of place would show.
        if (n > 0) {
            EXPECT_LT(Psnr(a + n * kFrameBytes, b + (n - 1) * kFrameBytes, kFrameBytes), same - 10)
                << "frame " << n;
        }
    }
}

// Every --record-quality's x264 options are ones the installed x264 knows: ffmpeg only warns
// about one it cannot parse and encodes without it, which the recording (at log level error)
// would never show.
TEST(RecordSegments, EveryQualitysX264OptionsAreTaken) {
    if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    test::ChildOptions on_path;
    on_path.search_path = true;
    for (const RecordQuality q :
         {RecordQuality::Standard, RecordQuality::Fast, RecordQuality::Small}) {
        const X264Settings& x = SettingsOf(q);
        std::vector<std::string> args{"ffmpeg",
                                      "-hide_banner",
                                      "-nostdin",
                                      "-loglevel",
                                      "warning",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc=size=320x200:rate=70:duration=0.2",
                                      "-pix_fmt",
                                      "yuv420p",
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      x.preset,
                                      "-crf",
                                      std::to_string(x.crf)};
        if (x.params) args.insert(args.end(), {"-x264-params", x.params});
        args.insert(args.end(), {"-f", "null", "-"});
        const test::ChildResult r = test::RunChild(args, on_path);
        EXPECT_EQ(r.exit_code, 0) << x.preset << " " << x.crf;
        EXPECT_EQ(r.err, "") << x.preset << " " << x.crf;
    }
}

}  // namespace
}  // namespace zb
