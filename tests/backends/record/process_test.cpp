// The recorder's child processes: every wait on an encoder can be cut short (a child that does
// not read or does not end cannot hold the program), and what the child prints is kept. What
// the encoders are sent through a pipe that refers to the writer's memory (PipeWriter) is the
// bytes written, also when the reader is slow and the memory is used again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backends/common/picture_scaler.h"
#include "backends/record/record_channel.h"
#include "backends/record/record_process.h"
#include "backends/record/record_video.h"
#include "support/run_program.h"

namespace zb {
namespace {

TEST(RecordProcess, WaitsOnAChildThatNeitherReadsNorEndsCanBeStopped) {
    const std::string sh = FindExecutable("sh");
    ASSERT_FALSE(sh.empty());
    ChildProcess child = StartChild({sh, "-c", "exec sleep 60"}, true);
    ASSERT_GT(child.process, 0);
    // Far more than a pipe holds: the write must give up when asked to, not block.
    const std::vector<uint8_t> data(8 << 20, 1);
    int asked = 0;
    EXPECT_FALSE(WriteAll(child.stdin_pipe, data.data(), data.size(), [&] { return ++asked > 3; }));
    EXPECT_GT(asked, 3);
    asked = 0;
    EXPECT_EQ(FinishChild(child, [&] { return ++asked > 3; }), kWaitStopped);
    EXPECT_GT(child.process, 0) << "still running";
    const auto pid = static_cast<pid_t>(child.process);
    KillChild(child);
    EXPECT_EQ(child.process, -1);
    EXPECT_NE(::kill(pid, 0), 0) << "killed and reaped";
}

TEST(RecordProcess, ExitCodesAndStandardErrorAreKept) {
    const std::string sh = FindExecutable("sh");
    ChildProcess child =
        StartChild({sh, "-c", "cat >/dev/null; echo 'bad thing' >&2; exit 3"}, true);
    ASSERT_GT(child.process, 0);
    const char bytes[] = "some input";
    EXPECT_TRUE(WriteAll(child.stdin_pipe, bytes, sizeof bytes, [] { return false; }));
    EXPECT_EQ(FinishChild(child, [] { return false; }), 3);
    EXPECT_EQ(ChildLog(child), "bad thing\n");
    CloseChildLog(child);
    ChildProcess quiet = StartChild({sh, "-c", "exit 0"}, false);
    EXPECT_EQ(FinishChild(quiet), 0);
    EXPECT_EQ(ChildLog(quiet), "");
    CloseChildLog(quiet);
}

TEST(RecordChannel, APopThatWouldWaitForeverCanBeStopped) {
    Channel<int> empty;
    int asked = 0;
    EXPECT_EQ(empty.PopUnless([&] { return ++asked > 2; }), nullptr);
    empty.Push(std::make_unique<int>(5));
    auto item = empty.PopUnless([] { return true; });
    ASSERT_NE(item, nullptr) << "an item waiting is taken, whatever the stop says";
    EXPECT_EQ(*item, 5);
}

std::string Bytes(const std::filesystem::path& p) {
    return test::ReadText(p);
}

// A reader that waits `delay` (a shell's sleep argument) before it copies its input to `out`.
ChildProcess SlowReader(const std::string& delay, const std::filesystem::path& out) {
    return StartChild(
        {FindExecutable("sh"), "-c", "sleep \"$0\"; exec cat > \"$1\"", delay, out.string()}, true);
}

struct WriterCase {
    const char* name;
    bool to_pipe;  // else to a plain file, which cannot take lent pages
    os::Lending lending;
    bool lends;  // on Linux
};

// Pieces of every size, repeated from one place in memory, far more than a pipe holds: the
// reader gets exactly those bytes whether they were lent, copied by request, or copied because
// the handle is no pipe.
TEST(PipeWriter, TheReaderGetsTheBytesWrittenWhetherLentOrCopied) {
    std::vector<uint8_t> memory(5000);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::vector<Piece> pieces;
    std::string expected;
    for (size_t k = 0; k < 3000; ++k) {
        const size_t at = k * 37 % 3000, size = k % 5 == 0 ? 0 : 1 + k * 13 % 2000;
        pieces.push_back({memory.data() + at, size});
        expected.append(reinterpret_cast<const char*>(memory.data() + at), size);
    }
    ASSERT_GT(expected.size(), 2u << 20);
    const WriterCase cases[] = {
        {"lent to a pipe", true, os::Lending::Allowed, true},
        {"copied to a pipe by request", true, os::Lending::Never, false},
        {"copied to a file, which refuses", false, os::Lending::Allowed, false},
    };
    const auto dir = test::TempDir("pipewriter");
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = dir / "out";
        std::filesystem::remove(out);
        std::vector<Piece> left = pieces;
        uint64_t written = 0, lent = 0;
        if (c.to_pipe) {
            ChildProcess reader = SlowReader("0", out);
            ASSERT_GT(reader.process, 0);
            PipeWriter w(reader.stdin_pipe, c.lending);
            EXPECT_TRUE(w.Write(left.data(), left.size()));
            written = w.Written(), lent = w.Lent();
            // Closing the pipe while it refers to `memory` is fine: it stays until read.
            EXPECT_EQ(FinishChild(reader), 0);
            CloseChildLog(reader);
        } else {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            PipeWriter w(fd, c.lending);
            EXPECT_TRUE(w.Write(left.data(), left.size()));
            written = w.Written(), lent = w.Lent();
            EXPECT_TRUE(w.WaitReadPast(written, [] { return true; })) << "nothing lent";
            ::close(fd);
        }
        EXPECT_EQ(written, expected.size());
#if defined(__linux__)
        EXPECT_EQ(lent, c.lends ? written : 0);
#endif
        EXPECT_TRUE(Bytes(out) == expected) << Bytes(out).size() << " bytes";
    }
}

// Two buffers used in turn for frames far smaller than the pipe: every write fits at once, so
// a buffer filled again before the reader, which starts late, has read it would reach it
// changed. The writer waits for the reader instead.
TEST(PipeWriter, ABufferIsUsedAgainOnlyOnceTheReaderHasReadIt) {
    const auto dir = test::TempDir("pipereuse");
    ChildProcess reader = SlowReader("0.3", dir / "out");
    ASSERT_GT(reader.process, 0);
    PipeWriter w(reader.stdin_pipe);
    std::vector<uint8_t> ring[2];
    uint64_t ends[2] = {0, 0};
    std::string expected;
    for (int n = 0; n < 64; ++n) {
        const int k = n % 2;
        ASSERT_TRUE(w.WaitReadPast(ends[k]));
        ring[k].assign(4096 + 17 * n, static_cast<uint8_t>(n + 1));
        expected.append(ring[k].size(), static_cast<char>(n + 1));
        Piece piece{ring[k].data(), ring[k].size()};
        ASSERT_TRUE(w.Write(&piece, 1));
        ends[k] = w.Written();
    }
#if defined(__linux__)
    EXPECT_EQ(w.Lent(), expected.size());
#endif
    EXPECT_TRUE(w.WaitReadPast(w.Written()));
    EXPECT_EQ(FinishChild(reader), 0);
    CloseChildLog(reader);
    EXPECT_TRUE(Bytes(dir / "out") == expected);
}

// A reader that ends without reading what was lent: the wait ends (the memory is nobody's
// concern any more) and says the reader is gone.
TEST(PipeWriter, AWaitOnAReaderThatHasGoneEnds) {
    ChildProcess reader = StartChild({FindExecutable("sh"), "-c", "exec sleep 0.2"}, true);
    ASSERT_GT(reader.process, 0);
    PipeWriter w(reader.stdin_pipe);
    const std::vector<uint8_t> data(8192, 5);
    Piece piece{data.data(), data.size()};
    ASSERT_TRUE(w.Write(&piece, 1));
    int asked = 0;
    EXPECT_FALSE(w.WaitReadPast(w.Written(), [&] { return ++asked > 100000; }));
    EXPECT_LE(asked, 100000) << "ended by the reader's end, not by the stop";
    EXPECT_EQ(FinishChild(reader), 0);
    CloseChildLog(reader);
}

// Frame n of a small recording: no two alike, every byte telling where it belongs.
Picture SmallFrame(int n) {
    Picture p;
    p.kind = Picture::Kind::Graphics;
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<uint8_t>((i / 320 + i % 320 / 4 + 3 * n) & 31);
    for (size_t i = 0; i < p.dac.size(); ++i) p.dac[i] = static_cast<uint8_t>((i * 5 + n) & 63);
    return p;
}

// The recorder's encoders are stand-ins that start reading late, stop again half a frame before
// the end of their segment, and keep what they read: every segment's input is its frames as the
// scaler writes them out in full, in H.264's 4:2:0 and in RGB, although the frames (320x200)
// are far smaller than a pipe holds, the buffers they were lent from are used again while the
// encoder waits, and the encoder thread goes on to its next segment before the last frames of
// the one before have been read.
TEST(RecordInput, EveryEncoderReadsItsFramesExactlyThoughItReadsLate) {
    const auto dir = test::TempDir("recordinput");
    std::filesystem::create_directories(dir / "bin");
    constexpr int kFrames = 30, kSegment = 9;
    PictureScaler scaler(320, 200, /*exact_blocks=*/true);
    for (const RecordCodec codec : {RecordCodec::H264, RecordCodec::Ffv1}) {
        SCOPED_TRACE(codec == RecordCodec::H264 ? "h264" : "ffv1");
        const size_t frame_bytes =
            codec == RecordCodec::H264 ? scaler.Yuv420Bytes() : scaler.FrameBytes();
        std::filesystem::remove_all(dir / "got");
        std::filesystem::create_directories(dir / "got");
        // The output is the last argument (file:PATH); what a pass reads from its pipe goes to
        // got/NAME.
        std::ofstream(dir / "bin" / "ffmpeg")
            << "#!/bin/sh\nfor a; do out=$a; done\nout=${out#file:}\n"
            << "case \" $* \" in *\" pipe:0 \"*) sleep 0.2; { head -c "
            << (kSegment - 1) * frame_bytes + frame_bytes / 2 << "; sleep 0.3; cat; } > '"
            << (dir / "got").string() << "'/\"$(basename \"$out\")\";; esac\n: > \"$out\"\n";
        std::filesystem::permissions(dir / "bin" / "ffmpeg", std::filesystem::perms::owner_all);
        RecordOptions o;
        o.path = (dir / "show.mkv").string();
        o.codec = codec;
        o.width = 320;
        o.height = 200;
        o.ffmpeg = (dir / "bin" / "ffmpeg").string();
        o.encoders = 2;
        o.segment_frames = kSegment;
        std::string error;
        std::unique_ptr<VideoRecorder> r = VideoRecorder::Start(o, error);
        ASSERT_NE(r, nullptr) << error;
        for (int n = 0; n < kFrames; ++n) r->AddFrame(SmallFrame(n));
        ASSERT_TRUE(r->Finish(false, error)) << error;
        std::vector<uint8_t> frame(frame_bytes);
        for (int seg = 0; seg * kSegment < kFrames; ++seg) {
            std::string expected;
            for (int n = seg * kSegment; n < std::min(kFrames, (seg + 1) * kSegment); ++n) {
                if (codec == RecordCodec::H264) {
                    scaler.ScaleYuv420Reference(SmallFrame(n), frame.data());
                } else {
                    scaler.Scale(SmallFrame(n), frame.data());
                }
                expected.append(reinterpret_cast<const char*>(frame.data()), frame.size());
            }
            const std::string got = Bytes(dir / "got" / SegmentName(static_cast<size_t>(seg)));
            EXPECT_EQ(got.size(), expected.size()) << "segment " << seg;
            EXPECT_TRUE(got == expected) << "segment " << seg;
        }
    }
}

}  // namespace
}  // namespace zb
