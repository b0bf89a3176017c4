// The Offset each pixel row advances by, as the overlay graphs it: it must be the one the
// raster used for that row.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vga.h"

namespace zb {
namespace {

TEST(GraphicsRowOffsets, FollowTheWritesAsTheRasterDoes) {
    struct Case {
        const char* name;
        uint8_t at_start;
        std::vector<CrtcWrite> writes;
        uint8_t max_scan_line;
    };
    const Case cases[] = {
        {"no writes", 0x28, {}, 1},
        {"held from the start", 0x00, {}, 1},
        // The logo's unroll: normal pitch down to a line, then held, back to normal in the
        // back porch of the next frame.
        {"held from line 100", 0x28, {{100, 0x00}}, 1},
        {"between the two lines of a row", 0x28, {{101, 0x00}, {301, 0x28}}, 1},
        {"written in the back porch", 0x00, {{-20, 0x28}, {399, 0x10}}, 1},
        {"four scan lines a row", 0x28, {{200, 0x14}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vga vga;
        vga.kind = VgaModeKind::Graphics;
        vga.crtc.offset_at_frame_start = c.at_start;
        vga.crtc.writes = c.writes;
        vga.crtc.max_scan_line = c.max_scan_line;
        // Every byte tells the 8-byte unit it lies in, so a row's first pixel names its address.
        for (int i = 0; i < 65536; ++i) vga.graphics[i] = uint8_t(i / 8);
        Picture pic;
        ComposePicture(vga, 0, pic);
        const auto offsets = GraphicsRowOffsets(vga);
        const int rows = 400 / (c.max_scan_line + 1);
        uint16_t address = 0;
        for (int r = 0; r < rows; ++r) {
            ASSERT_EQ(pic.pixels[size_t(r) * 320], uint8_t(address / 8)) << "row " << r;
            address = uint16_t(address + offsets[size_t(r)] * 8);
        }
        // Rows the frame does not reach are 0.
        for (int r = rows; r < 200; ++r) EXPECT_EQ(offsets[size_t(r)], 0) << "row " << r;
    }
    Vga vga;
    vga.crtc.offset_at_frame_start = 0x28;
    vga.crtc.writes = {{100, 0x00}, {301, 0x28}};
    const auto held = GraphicsRowOffsets(vga);
    EXPECT_EQ(held[49], 0x28);
    EXPECT_EQ(held[50], 0x00);
    EXPECT_EQ(held[149], 0x00);
    EXPECT_EQ(held[150], 0x28);
}

// A host may lend the machine the picture to compose into: whatever that picture held before
// (a text screen, a graphics frame that reached more rows), the frame comes out as it would in
// a fresh one.
TEST(ComposePicture, OverAUsedPictureGivesWhatAFreshOneGets) {
    struct Case {
        const char* name;
        VgaModeKind kind;
        uint8_t max_scan_line;
    };
    const Case cases[] = {
        {"text", VgaModeKind::Text, 1},
        {"two scan lines a row", VgaModeKind::Graphics, 1},
        {"three scan lines a row", VgaModeKind::Graphics, 2},
        {"text again", VgaModeKind::Text, 1},
        {"four scan lines a row", VgaModeKind::Graphics, 3},
    };
    Picture used;
    used.pixels.fill(0xA5);
    used.dac.fill(0x3F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vga vga;
        vga.kind = c.kind;
        vga.text_rows = 25;
        vga.crtc.max_scan_line = c.max_scan_line;
        for (int i = 0; i < 65536; ++i) vga.graphics[i] = uint8_t(i * 7 + c.max_scan_line);
        for (size_t i = 0; i < kSegmentBytes; ++i) vga.text[i] = uint8_t(i * 13);
        for (size_t i = 0; i < vga.dac.rgb.size(); ++i) vga.dac.rgb[i] = uint8_t(i % 64);
        Picture fresh;
        ComposePicture(vga, 0, fresh);
        ComposePicture(vga, 0, used);
        ASSERT_EQ(used.kind, fresh.kind);
        EXPECT_EQ(used.width, fresh.width);
        EXPECT_EQ(used.height, fresh.height);
        EXPECT_EQ(used.rgb, fresh.rgb);
        if (c.kind == VgaModeKind::Graphics) {
            EXPECT_EQ(used.pixels, fresh.pixels);
            EXPECT_EQ(used.dac, fresh.dac);
        }
    }
}

}  // namespace
}  // namespace zb
