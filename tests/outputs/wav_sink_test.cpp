// The WAV sink: the bytes of WavFile, written in blocks by a thread of its own (never by the
// thread that takes the sound), a valid file after every block, and failures reported once on
// the show's thread.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backends/common/headless_audio.h"
#include "backends/common/wav_file.h"
#include "outputs/wav_sink.h"
#include "platform/program_exit.h"
#include "platform/timing.h"
#include "support/capture_host.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"
#include "support/wav_check.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// `frames` stereo frames of a pattern no two runs of the sink could agree on by chance.
std::vector<int16_t> Samples(size_t frames, uint32_t seed) {
    std::vector<int16_t> s(2 * frames);
    uint32_t x = seed * 2654435761u + 1;
    for (int16_t& v : s) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<int16_t>(x >> 16);
    }
    return s;
}

// What the writes of the sink did: on which threads, how many sample bytes each.
struct Writes {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<size_t> bytes;
    std::atomic<bool> armed{true};  // off: not recorded (Create's header on the test's thread)
    std::function<void(size_t)> Hook() {
        return [this](size_t n) {
            if (!armed) return;
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
            bytes.push_back(n);
        };
    }
    std::vector<size_t> DataBlocks() {
        std::lock_guard lock(mutex);
        std::vector<size_t> blocks;
        for (size_t n : bytes) {
            if (n > 0) blocks.push_back(n);
        }
        return blocks;
    }
};

class WavSinkTest : public test::MachineTest {
  public:
    WavSinkTest() { machine.host = &host; }
    ~WavSinkTest() override { machine.host = nullptr; }
    test::CaptureHost host;  // keeps the first failed output

  protected:
    fs::path dir_ = test::TempDir("wavsink");
};

// The sink's file holds exactly the bytes WavFile writes for the same samples and openings,
// however the samples come: in small pieces, in large ones, after a device opened again at
// another rate, with a rate that only the first samples tell, or with none at all.
TEST_F(WavSinkTest, BytesAreThoseOfWavFile) {
    struct Piece {
        int opened;           // a rate the device opened at before these samples (0: none)
        int rate;             // the rate the samples come at
        size_t frames, take;  // how many, in Takes of `take` frames
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"opened, no sound", {{22050, 22050, 0, 1}}},
        {"small takes", {{22050, 22050, 50'000, 441}}},
        {"device-sized takes", {{44100, 44100, 200'000, 4096}}},
        {"one huge take", {{11025, 11025, 300'000, 300'000}}},
        {"opened again at another rate",
         {{22050, 22050, 70'000, 1000}, {44100, 44100, 90'000, 777}}},
        {"opened again at the same rate",
         {{22050, 22050, 70'000, 1000}, {22050, 22050, 5'000, 999}}},
        {"rate told by the samples", {{0, 22050, 40'000, 2048}}},
        {"rate of the empty file", {{0, WavSink::kRateBeforeSound, 30'000, 3000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sunk = dir_ / "sunk.wav", plain = dir_ / "plain.wav";
        WavFile want;
        ASSERT_TRUE(want.Create(plain.string(), WavSink::kRateBeforeSound));
        WavSink::Options options;
        options.wait_for_room = true;  // fed faster than real time
        auto sink = WavSink::Create(sunk.string(), std::move(options));
        ASSERT_TRUE(sink);
        int rate = WavSink::kRateBeforeSound;
        uint32_t seed = 1;
        for (const Piece& p : c.pieces) {
            if (p.opened != 0) {
                sink->Opened(p.opened);
                ASSERT_TRUE(want.Restart(p.opened));
                rate = p.opened;
            }
            if (p.rate != rate && p.frames > 0) {
                ASSERT_TRUE(want.Restart(p.rate));
                rate = p.rate;
            }
            const std::vector<int16_t> s = Samples(p.frames, seed++);
            for (size_t at = 0; at < p.frames; at += p.take) {
                sink->Take(s.data() + 2 * at, std::min(p.take, p.frames - at), p.rate);
            }
            // WavFile as the devices fed it: the headless device's pieces of 4096 frames.
            for (size_t at = 0; at < p.frames; at += 4096) {
                ASSERT_TRUE(want.Write(s.data() + 2 * at, std::min<size_t>(4096, p.frames - at)));
            }
        }
        sink->Finish();
        ASSERT_TRUE(want.Close());
        EXPECT_EQ(host.output_error, "");
        EXPECT_EQ(test::WavFault(sunk), "");
        const std::vector<uint8_t> got = Bytes(sunk), expected = Bytes(plain);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "the bytes differ";
    }
}

// Sound that comes faster than real time is written in blocks of at least 64 KiB (but the last),
// one write each, and the header matches the samples on disk after every block.
TEST_F(WavSinkTest, BlocksAreAtLeast64KiBAndTheFileIsValidAfterEach) {
    const fs::path path = dir_ / "blocks.wav";
    std::vector<std::string> faults;
    size_t checked = 0;
    WavSink::Options options;
    options.flush_after = std::chrono::milliseconds(0);  // blocks by size only
    options.wait_for_room = true;
    Writes writes;
    const auto record = writes.Hook();
    options.on_write = [&](size_t n) {
        record(n);
        // On the writer's thread, right after the block: the file as a reader finds it now.
        if (const std::string f = test::WavFault(path); !f.empty()) faults.push_back(f);
        ++checked;
    };
    auto sink = WavSink::Create(path.string(), std::move(options));
    ASSERT_TRUE(sink);
    sink->Opened(22050);
    const size_t frames = 22050 * 10 + 123;  // 10 s of sound
    const std::vector<int16_t> s = Samples(frames, 7);
    for (size_t at = 0; at < frames; at += 1000) {
        sink->Take(s.data() + 2 * at, std::min<size_t>(1000, frames - at), 22050);
    }
    sink->Finish();
    const std::vector<size_t> blocks = writes.DataBlocks();
    ASSERT_GE(blocks.size(), 2u);
    size_t total = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i + 1 < blocks.size()) {
            EXPECT_GE(blocks[i], size_t{64} << 10) << "block " << i;
        }
        total += blocks[i];
    }
    EXPECT_EQ(total, 4 * frames);
    EXPECT_LE(blocks.size(), 4 * frames / (size_t{64} << 10) + 1);
    EXPECT_EQ(checked, writes.bytes.size());
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(fs::file_size(path), 44 + 4 * frames);
}

// Samples that do not fill a block reach the file once they have waited 0.1 s, without Finish.
TEST_F(WavSinkTest, APartBlockIsWrittenAfterItHasWaited) {
    const fs::path path = dir_ / "part.wav";
    auto sink = WavSink::Create(path.string());
    ASSERT_TRUE(sink);
    const std::vector<int16_t> s = Samples(1000, 3);
    sink->Take(s.data(), 1000, 22050);
    bool written = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !written && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        written = fs::file_size(path) == 44 + 4000u;
    }
    EXPECT_TRUE(written) << fs::file_size(path) << " bytes";
    EXPECT_EQ(test::WavFault(path), "");
    sink->Finish();
}

// The headless device through the sink: the file is valid whenever the writer is between
// blocks, while the device renders in step with virtual time.
TEST_F(WavSinkTest, HeaderMatchesTheSamplesOnDiskAfterEveryStepOfTheHeadlessDevice) {
    const fs::path path = dir_ / "out.wav";
    auto sink = WavSink::Create(path.string());
    ASSERT_TRUE(sink);
    auto device = MakeHeadlessAudioDevice();
    device->SetTap(sink.get());
    EXPECT_EQ(test::WavFault(path), "") << "valid before the device opens";
    ASSERT_TRUE(device->Open(22050));
    for (int step = 1; step <= 5; ++step) {
        device->AdvanceTo(static_cast<uint64_t>(step) * kDotsPerSecond / 3);
        sink->Flush();
        ASSERT_EQ(test::WavFault(path), "") << "after step " << step;
    }
    EXPECT_GT(fs::file_size(path), 44u + 4u * 22050);
    device.reset();
    sink->Finish();
    EXPECT_EQ(test::WavFault(path), "");
    EXPECT_EQ(host.output_error, "");
}

// The thread that takes the sound (standing in for an audio callback) never writes the file:
// every write is the writer's, for the callback's pieces and for a device opened again.
TEST_F(WavSinkTest, NoWriteHappensOnTheThreadThatTakesTheSound) {
    const fs::path path = dir_ / "threads.wav";
    Writes writes;
    writes.armed = false;
    WavSink::Options options;
    options.on_write = writes.Hook();
    options.wait_for_room = true;  // fed faster than real time
    auto sink = WavSink::Create(path.string(), std::move(options));
    ASSERT_TRUE(sink);
    writes.armed = true;
    std::thread::id callback;
    size_t fed = 0;
    std::thread audio([&] {
        callback = std::this_thread::get_id();
        for (const int rate : {22050, 44100}) {
            sink->Opened(rate);  // a device opened again on this thread too
            const std::vector<int16_t> s = Samples(1024, uint32_t(rate));
            for (int i = 0; i < 300; ++i) {
                sink->Take(s.data(), 1024, rate);
                fed += 1024;
            }
        }
    });
    audio.join();
    sink->Finish();
    ASSERT_FALSE(writes.DataBlocks().empty());
    const std::set<std::thread::id> writers(writes.threads.begin(), writes.threads.end());
    EXPECT_EQ(writers.count(callback), 0u) << "a write on the audio thread";
    EXPECT_EQ(writers.count(std::this_thread::get_id()), 0u) << "a write on the show's thread";
    EXPECT_EQ(writers.size(), 1u) << "one writer thread";
    EXPECT_EQ(fs::file_size(path), 44 + 4 * (fed / 2)) << "the file holds the last opening";
    EXPECT_EQ(test::WavFault(path), "");
}

// A writer that falls more than the backlog behind: a real-time producer is never held up, the
// sound past the backlog is dropped and the file fails, reported once; the file keeps every
// frame taken before. A producer that may wait waits instead, and nothing is lost.
TEST_F(WavSinkTest, AWriterFallingBehindFailsTheFileOrHoldsUpAProducerThatMayWait) {
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "waits for room" : "real time");
        host.output_error.clear();
        host.output_failures = 0;
        const fs::path path = dir_ / "behind.wav";
        // The writer stalls in its first write until released.
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, released = false;
        WavSink::Options options;
        options.block_bytes = 4096;
        options.flush_after = std::chrono::milliseconds(0);
        options.backlog_seconds = 1;
        options.wait_for_room = wait;
        options.on_write = [&](size_t n) {
            if (n == 0) return;
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        };
        auto sink = WavSink::Create(path.string(), std::move(options));
        ASSERT_TRUE(sink);
        constexpr int kRate = 8000;  // a backlog of 8000 frames
        sink->Opened(kRate);
        const std::vector<int16_t> s = Samples(1024, 11);
        sink->Take(s.data(), 1024, kRate);
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return entered; });
        }
        size_t taken = 1024;
        const auto release = [&] {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        };
        if (!wait) {
            for (int i = 0; i < 20 && host.output_error.empty(); ++i) {
                sink->Take(s.data(), 1024, kRate);
                sink->Check();
                if (host.output_error.empty()) taken += 1024;
            }
            EXPECT_EQ(host.output_error, "cannot write " + path.string() +
                                             ": more than 1 s of sound waited to be written");
            EXPECT_LE(taken, 8000u);
            sink->Take(s.data(), 1024, kRate);  // dropped
            release();
        } else {
            std::thread helper([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                release();
            });
            for (int i = 0; i < 20; ++i) {
                sink->Take(s.data(), 1024, kRate);
                taken += 1024;
            }
            helper.join();
        }
        sink->Finish();
        EXPECT_EQ(fs::file_size(path), 44 + 4 * taken);
        EXPECT_EQ(test::WavFault(path), "");
        if (wait) {
            EXPECT_EQ(host.output_error, "");
        } else {
            EXPECT_EQ(host.output_failures, 1) << "reported once";
        }
    }
}

// A file that cannot be created is reported at once (the session stops the run for it).
TEST_F(WavSinkTest, AnUnwritableFileIsReportedOnce) {
    struct Case {
        std::string path;
        const char* message;
    };
    fs::create_directories(dir_ / "folder.wav");
    for (const Case& c :
         {Case{"/dev/full", "cannot write /dev/full: No space left on device"},
          Case{(dir_ / "folder.wav").string(), "Is a directory"},
          Case{(dir_ / "missing" / "x.wav").string(), "No such file or directory"}}) {
        SCOPED_TRACE(c.path);
        host.output_error.clear();
        host.output_failures = 0;
        auto sink = WavSink::Create(c.path);
        EXPECT_FALSE(sink) << "no file, no sink";
        EXPECT_NE(host.output_error.find(c.message), std::string::npos) << host.output_error;
        EXPECT_EQ(host.output_error.rfind("cannot write " + c.path + ": ", 0), 0u);
        EXPECT_EQ(host.output_failures, 1) << "once only";
    }
}

// A write that fails during the run (past the file-size limit: EFBIG) is reported once on the
// show's thread, by the Check after it or by Finish; the file keeps a header that matches what
// was written, and what comes after is dropped.
TEST_F(WavSinkTest, AWriteThatFailsIsReportedOnceByCheckOrFinish) {
    struct Case {
        const char* name;
        bool check;  // reported by Check (else by Finish)
    };
    for (const Case& c : {Case{"check", true}, Case{"finish", false}}) {
        SCOPED_TRACE(c.name);
        host.output_error.clear();
        host.output_failures = 0;
        const fs::path path = dir_ / "big.wav";
        auto sink = WavSink::Create(path.string());
        ASSERT_TRUE(sink);
        // The limit holds for the whole process: only the sink writes files meanwhile.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit limit = old_limit;
        limit.rlim_cur = 100'000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const std::vector<int16_t> s = Samples(4096, 5);
        for (int i = 0; i < 20; ++i) sink->Take(s.data(), 4096, 22050);
        sink->Flush();
        if (c.check) {
            sink->Check();
            EXPECT_EQ(host.output_error, "cannot write " + path.string() + ": File too large");
            const std::string first = host.output_error;
            host.output_error.clear();
            sink->Check();
            sink->Take(s.data(), 4096, 22050);
            sink->Finish();
            EXPECT_EQ(host.output_error, "") << "reported twice";
            host.output_error = first;
        } else {
            sink->Finish();
            EXPECT_EQ(host.output_error, "cannot write " + path.string() + ": File too large");
        }
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(test::WavFault(path), "");
        EXPECT_LE(fs::file_size(path), 100'000u);
        EXPECT_GT(fs::file_size(path), 44u);
        sink->Check();
        EXPECT_EQ(host.output_failures, 1) << "once only";
    }
}

}  // namespace
}  // namespace zb
