// Two runs with the same seed, clock and keys write the same music, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

namespace zb::test {
namespace {

TEST(Determinism, TheSameRunWritesTheSameWavBytes) {
    const auto dir = TempDir("same-wav");
    // The wave-table card (16-bit stereo, 44.1 kHz) and the Sound Blaster 16 (16-bit stereo,
    // 22.05 kHz); a key every 30 retraces keeps the show short.
    for (const char* card : {"1", "5"}) {
        SCOPED_TRACE(std::string("card ") + card);
        std::string keys = std::string(card) + ",x,x,x";
        for (int n = 30; n <= 660; n += 30) keys += ",@" + std::to_string(n) + ":x";
        std::string wav[2];
        for (int run = 0; run < 2; ++run) {
            const auto path = dir / ("run" + std::to_string(run) + ".wav");
            const RunResult r = RunProgram({"--headless", "--keys", keys, "--seed", "1", "--clock",
                                            "12:00:00", "--wav", path.string()},
                                           dir, false);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            wav[run] = ReadText(path);
        }
        // The header, then some seconds of music that is not silence.
        ASSERT_GT(wav[0].size(), 44u + 4 * 22050 * 5);
        EXPECT_NE(wav[0].find_first_not_of('\0', 44), std::string::npos) << "no music";
        ASSERT_EQ(wav[0].size(), wav[1].size());
        size_t differing = 0, first = std::string::npos;
        for (size_t i = 0; i < wav[0].size(); ++i) {
            if (wav[0][i] == wav[1][i]) continue;
            if (differing++ == 0) first = i;
        }
        EXPECT_EQ(differing, 0u) << "of " << wav[0].size() << " bytes, from byte " << first;
    }
}

}  // namespace
}  // namespace zb::test
