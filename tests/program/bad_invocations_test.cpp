// Command lines and surroundings a hostile or careless user gives the program: each ends with
// its exact exit code and message, never with an abort, a hang, a silent success or a file
// destroyed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "short_show.h"
#include "support/run_program.h"

namespace zb::test {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* what;
    std::vector<std::string> args;  // after --headless --seed 1
    int code;
    std::string err;  // standard error, exactly
    // A shell line the program is run from (its arguments are "$0" "$@"); empty: run directly.
    std::string shell = {};
};

TEST(BadInvocations, EndWithTheirExitCodeAndOneMessage) {
    const auto dir = TempDir("bad-invocations");
    fs::create_symlink("loop", dir / "loop");
    const std::string long_name(5000, 'a');
    const std::string esc = "\x1B[2K\x1B[1Azembrola: replay OK";
    const std::string esc_shown = "\\x1B[2K\\x1B[1Azembrola: replay OK";
    std::ofstream(dir / "bad.run") << "--seed 1" << esc << "\n";
    fs::create_directories(dir / ("d" + esc));
    fs::create_directories(dir / "caf\xC3\xA9");
    const std::string keys = ShortShowKeys();
    const std::string in_a_removed_folder = "mkdir g && cd g && rmdir ../g && exec \"$0\" \"$@\"";
    const Case cases[] = {
        // Names the file system cannot take or look up.
        {"a removed current folder: the built-in pack",
         {"--keys", keys},
         0,
         "",
         in_a_removed_folder},
        {"a removed current folder: a relative output",
         {"--keys", keys, "--record", "x.mp4"},
         1,
         "zembrola: cannot write x.mp4: No such file or directory\n",
         in_a_removed_folder},
        {"a data name too long",
         {"--keys", keys, "--data", long_name},
         2,
         "zembrola: bad --data " + long_name + ": File name too long\n"},
        {"a data path through a loop of links",
         {"--keys", keys, "--data", "loop/x"},
         2,
         "zembrola: bad --data loop/x: Too many levels of symbolic links\n"},
        // Two outputs on one file.
        {"trace and wav",
         {"--trace", "x", "--wav", "x"},
         2,
         "zembrola: --trace x and --wav x name the same file\n"},
        {"record and wav",
         {"--record", "x.mkv", "--wav", "x.mkv"},
         2,
         "zembrola: --wav x.mkv and --record x.mkv name the same file\n"},
        {"record and trace",
         {"--record", "x.mkv", "--trace", "./x.mkv"},
         2,
         "zembrola: --trace ./x.mkv and --record x.mkv name the same file\n"},
        {"a trace among the dumps",
         {"--dump", "d", "--trace", "d/000010.png"},
         2,
         "zembrola: --trace d/000010.png is inside the folder of --dump d\n"},
        {"trace and saved run",
         {"--trace", "x", "--save-run", "x"},
         2,
         "zembrola: --trace x and --save-run x name the same file\n"},
        // Nothing of what was asked shown.
        {"a start point never reached",
         {"--keys", keys, "--start-at", "99999999", "--dump", "d"},
         1,
         "zembrola: the show ended before the start point\n"},
        // Control bytes in what messages quote.
        {"a saved run's line",
         {"--replay", "bad.run"},
         2,
         "zembrola: bad.run:1: bad --seed (a number 0 to 4294967295): 1" + esc_shown + "\n"},
        {"a key",
         {"--keys", "5," + esc},
         2,
         "zembrola: unknown key in --keys: " + esc_shown + "\n"},
        {"a data folder's name",
         {"--keys", keys, "--data", "d" + esc},
         1,
         "zembrola: missing file STUFF\\SB16.MSE in d" + esc_shown +
             "\nMSE disk read failure\nzembrola: data directory: d" + esc_shown + "\n"},
        {"text in a data folder's name is kept",
         {"--keys", keys, "--data", "caf\xC3\xA9"},
         1,
         "zembrola: missing file STUFF\\SB16.MSE in caf\xC3\xA9"
         "\nMSE disk read failure\nzembrola: data directory: caf\xC3\xA9\n"},
        // Standard output lost, flags with values.
        {"standard output full",
         {"--keys", keys},
         1,
         "zembrola: cannot write standard output: No space left on device\n",
         "exec \"$0\" \"$@\" >/dev/full"},
        {"standard output closed",
         {"--keys", keys},
         1,
         "zembrola: cannot write standard output: Bad file descriptor\n",
         "exec \"$0\" \"$@\" >&-"},
        {"help into a full output",
         {"--help"},
         1,
         "zembrola: cannot write standard output: No space left on device\n",
         "exec \"$0\" \"$@\" >/dev/full"},
        {"a flag with a value",
         {"--help=foo"},
         2,
         "zembrola: --help takes no value\nRun with --help for the options.\n"},
        {"one dash",
         {"-headless"},
         2,
         "zembrola: unknown option -headless (long options begin with --)\nRun with --help for "
         "the options.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv;
        if (!c.shell.empty()) argv = {"/bin/sh", "-c", c.shell};
        argv.insert(argv.end(), {ZEMBROLA_BIN, "--headless", "--seed", "1"});
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildOptions options;
        options.cwd = dir;
        const ChildResult r = RunChild(argv, options);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
    // Refused before anything was made; the dumps of a run that showed nothing are none.
    for (const char* made : {"x", "x.mkv", "g"}) EXPECT_FALSE(fs::exists(dir / made)) << made;
    EXPECT_TRUE(fs::is_empty(dir / "d"));
}

}  // namespace
}  // namespace zb::test
