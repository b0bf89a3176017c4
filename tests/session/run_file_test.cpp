// Saved runs are written through a temporary and a rename: a failed write leaves the old file
// as it was and no temporary behind; a device or a link is never replaced by a plain file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "session/run_file.h"
#include "support/run_program.h"

namespace zb::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t FilesIn(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(RunFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path dir = TempDir("runfile");
    const fs::path file = dir / "s.run";
    ASSERT_EQ(ReplaceFileWith(file.string(), "good\n"), "");
    EXPECT_EQ(Read(file), "good\n");
    // Past the file-size limit the write fails (EFBIG, the signal ignored as the program does).
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string why = ReplaceFileWith(file.string(), std::string(5000, 'x'));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(Read(file), "good\n") << "the old file is untouched";
    EXPECT_EQ(FilesIn(dir), 1u) << "no temporary is left";
    EXPECT_EQ(ReplaceFileWith((dir / "no" / "s.run").string(), "x"), "No such file or directory");
}

TEST(RunFile, ADeviceOrALinkIsWrittenNotReplaced) {
    EXPECT_EQ(ReplaceFileWith("/dev/null", "x\n"), "");
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
    if (::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
        EXPECT_EQ(ReplaceFileWith("/dev/full", "x\n"), "No space left on device");
        ASSERT_EQ(::stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    const fs::path dir = TempDir("runlink");
    ASSERT_EQ(ReplaceFileWith((dir / "real.run").string(), "old\n"), "");
    fs::create_symlink("real.run", dir / "link.run");
    ASSERT_EQ(ReplaceFileWith((dir / "link.run").string(), "new\n"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.run"));
    EXPECT_EQ(Read(dir / "real.run"), "new\n");
}

// A named pipe is written in place: with nobody reading it the write fails at once (instead
// of waiting for a reader for ever), with a reader the reader gets the run.
TEST(RunFile, APipeNobodyReadsIsAFailureNotAWait) {
    const fs::path dir = TempDir("runfifo");
    const fs::path fifo = dir / "s.run";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReplaceFileWith(fifo.string(), "x\n"), "No such device or address");
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(ReplaceFileWith(fifo.string(), "run\n"), "");
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 4);
    EXPECT_EQ(std::string(got), "run\n");
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still a pipe";
    EXPECT_EQ(ReplaceFileWith(dir.string(), "x\n"), "Is a directory");
}

}  // namespace
}  // namespace zb::test
