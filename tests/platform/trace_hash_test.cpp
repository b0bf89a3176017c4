#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/frame_hash.h"
#include "platform/picture.h"
#include "platform/trace.h"
#include "platform/vga.h"
#include "support/machine_fixture.h"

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

// Every form of the hash (the baseline one, and the AVX2 and AVX-512 ones where this processor
// has them) gives
// one-shot XXH3 of the parts joined, whatever their sizes: empty, one byte, not a whole stripe,
// past the internal buffer, a whole frame, and random splits of random bytes.
TEST(PictureHash, PartsHashAsOneStream) {
    std::vector<uint8_t> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 11));
    std::vector<std::vector<size_t>> splits = {
        {0}, {1}, {1, 64000, 768}, {0, 240, 0, 241}, {63, 1, 255, 257}, {5, 291600}, {300000}};
    std::mt19937 random(7);
    std::vector<uint8_t> noise(bytes.size());
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    for (int k = 0; k < 40; ++k) {
        std::vector<size_t> sizes(1 + random() % 5);
        for (size_t& n : sizes) n = random() % (k < 20 ? 600 : 60000);
        splits.push_back(sizes);
    }
    for (const auto* data : {&bytes, &noise}) {
        for (const auto& sizes : splits) {
            std::vector<HashPart> parts;
            size_t at = 0;
            for (size_t n : sizes) parts.push_back({data->data() + at, n}), at += n;
            const uint64_t want = XXH3_64bits(data->data(), at);
            const int count = int(parts.size());
            EXPECT_EQ(Xxh3OfParts(parts.data(), count), want) << at;
            EXPECT_EQ(Xxh3OfPartsBaseline(parts.data(), count), want) << at;
            if (HasXxh3Avx2()) {
                EXPECT_EQ(Xxh3OfPartsAvx2(parts.data(), count), want) << at;
            }
            if (HasXxh3Avx512()) {
                EXPECT_EQ(Xxh3OfPartsAvx512(parts.data(), count), want) << at;
            }
        }
    }
}

// The frame line the machine writes straight from video memory is the one the composed picture
// gives, for every kind of frame: as stored, scan lines doubled or not, another Offset, an Offset
// changed during the frame, rows taller than two scan lines, a text screen.
class ShownFrameTest : public test::MachineTest {
  protected:
    std::string Lines(const std::function<void()>& write) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("zembrola-shown-" + std::to_string(::getpid()) + ".log");
        std::string error;
        Trace trace;
        EXPECT_TRUE(OpenTrace(trace, path.string(), error)) << error;
        trace.frames = true;
        machine.trace = &trace;
        write();
        CloseTrace(trace);
        machine.trace = nullptr;
        std::string text;
        {
            // Closed before the file is removed (Windows removes no open file).
            std::ifstream in(path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::filesystem::remove(path);
        return text;
    }
};

TEST_F(ShownFrameTest, EqualsTheComposedPicturesLine) {
    Vga& vga = machine.vga;
    for (uint32_t i = 0; i < kSegmentBytes; ++i)
        vga.graphics[i] = static_cast<uint8_t>(i * 7 + i / 320);
    for (size_t i = 0; i < 768; ++i) vga.dac.rgb[i] = static_cast<uint8_t>(i * 5 % 64);
    struct Case {
        const char* name;
        std::function<void()> set;
        bool as_stored;
    };
    const Case cases[] = {
        {"as stored", [] {}, true},
        {"one scan line a row", [&] { vga.crtc.max_scan_line = 0; }, true},
        {"offset 41", [&] { vga.crtc.offset_at_frame_start = 41; }, false},
        {"offset changed",
         [&] {
             vga.crtc.writes.push_back({150, 20});
         },
         false},
        {"four scan lines a row", [&] { vga.crtc.max_scan_line = 3; }, false},
        {"text", [&] { vga.kind = VgaModeKind::Text; }, false},
    };
    for (const Case& c : cases) {
        vga.kind = VgaModeKind::Graphics;
        vga.crtc.max_scan_line = 1;
        vga.crtc.offset_at_frame_start = 40;
        vga.crtc.writes.clear();
        c.set();
        EXPECT_EQ(ShownAsStored(vga), c.as_stored) << c.name;
        const std::string direct = Lines([&] { TraceShownFrame(vga, 5); });
        const std::string composed = Lines([&] {
            Picture pic;
            ComposePicture(vga, 5, pic);
            TraceFrame(pic);
        });
        EXPECT_EQ(direct.size(), std::string("0 frame 0123456789abcdef\n").size()) << c.name;
        EXPECT_EQ(direct, composed) << c.name;
    }
}

}  // namespace
}  // namespace zb
