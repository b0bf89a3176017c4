#include <gtest/gtest.h>

#include <vector>

#include "platform/picture.h"
#include "platform/trace.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace zb {
namespace {

// The frame hash is plain XXH3-64 of the documented byte layout, so that any tool with an XXH3
// implementation can reproduce a trace's hashes.
TEST(PictureHash, IsXxh3OfTheTaggedBytes) {
    Picture g;
    g.kind = Picture::Kind::Graphics;
    for (size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = static_cast<uint8_t>(i * 31 + 7);
    for (size_t i = 0; i < g.dac.size(); ++i) g.dac[i] = static_cast<uint8_t>(i % 64);
    std::vector<uint8_t> bytes{'G'};
    bytes.insert(bytes.end(), g.pixels.begin(), g.pixels.end());
    bytes.insert(bytes.end(), g.dac.begin(), g.dac.end());
    EXPECT_EQ(PictureHash(g), XXH3_64bits(bytes.data(), bytes.size()));

    Picture t;
    t.width = 720;
    t.height = 400;
    t.rgb.assign(720 * 400 * 3, 0);
    for (size_t i = 0; i < t.rgb.size(); ++i) t.rgb[i] = static_cast<uint8_t>(i ^ (i >> 9));
    bytes = {'T', 720 & 0xFF, 720 >> 8, 400 & 0xFF, 400 >> 8};
    bytes.insert(bytes.end(), t.rgb.begin(), t.rgb.end());
    EXPECT_EQ(PictureHash(t), XXH3_64bits(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace zb
