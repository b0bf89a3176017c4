// The --dump-range list: comma-separated ranges A-B and single frames N.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "session/keyscript.h"

namespace zb {
namespace {

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

TEST(FrameRanges, ParsesRangesAndSingleFrames) {
    struct Case {
        const char* list;
        Ranges want;
    };
    const Case cases[] = {
        {"5", {{5, 5}}},   {"1-2", {{1, 2}}},
        {"3-3", {{3, 3}}}, {"1-2,7,10-20", {{1, 2}, {7, 7}, {10, 20}}},
        {"0", {{0, 0}}},   {"18446744073709551615", {{UINT64_MAX, UINT64_MAX}}},
    };
    for (const Case& c : cases) {
        Ranges got;
        EXPECT_TRUE(ParseFrameRanges(c.list, got)) << c.list;
        EXPECT_EQ(got, c.want) << c.list;
    }
}

TEST(FrameRanges, RefusesMalformedLists) {
    for (const char* bad : {"", ",", "9-3", "1-", "-3", "a", "1-2,x", "1,,2", "1,", ",1", "1-2,",
                            "1-2-3", " 1", "1 ", "+1", "1.5", "18446744073709551616", "2-1,5"}) {
        Ranges got;
        EXPECT_FALSE(ParseFrameRanges(bad, got)) << '"' << bad << '"';
    }
}

}  // namespace
}  // namespace zb
