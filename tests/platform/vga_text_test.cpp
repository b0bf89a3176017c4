// The text-mode raster: the ninth dot of each 9-dot cell, blinking attributes and the cursor; a
// cell written through the console in the attribute's colours.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/console.h"
#include "platform/fonts.h"
#include "platform/vga.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

class TextRasterTest : public test::MachineTest {
  protected:
    TextRasterTest() {
        machine.vga.kind = VgaModeKind::Text;
        machine.vga.text_rows = 25;
        machine.vga.cursor_visible = false;
        for (int i = 0; i < 80 * 25; ++i) Put(i / 80, i % 80, ' ', 0x07);
    }
    void Put(int row, int col, uint8_t ch, uint8_t attr) {
        machine.vga.text[2 * (row * 80 + col)] = ch;
        machine.vga.text[2 * (row * 80 + col) + 1] = attr;
    }
    // Dot (x, y) of cell (row, col) as 0xRRGGBB.
    static uint32_t Dot(const Picture& p, int row, int col, int x, int y) {
        const uint8_t* px = &p.rgb[3 * (size_t(row * 16 + y) * 720 + col * 9 + x)];
        return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    }
    Picture Compose(uint64_t frame) {
        Picture p;
        ComposePicture(machine.vga, frame, p);
        return p;
    }
};

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0, kGrey = 0xAAAAAA;

// Codes C0h..DFh (the line-drawing block) repeat their eighth dot in the ninth column, so that
// lines join from cell to cell; every other code leaves the ninth column in the background.
TEST_F(TextRasterTest, NinthDotRepeatsTheEighthOnlyForLineDrawingCodes) {
    for (int code = 0; code < 256; ++code) Put(code / 80, code % 80, uint8_t(code), 0x0F);
    const Picture p = Compose(0);
    const auto font = Font8x16();
    int repeated = 0, left_blank = 0;
    for (int code = 0; code < 256; ++code) {
        for (int y = 0; y < 16; ++y) {
            const uint8_t bits = font[code * 16 + y];
            const bool line_drawing = code >= 0xC0 && code <= 0xDF;
            const bool lit = line_drawing && (bits & 1);
            ASSERT_EQ(Dot(p, code / 80, code % 80, 8, y), lit ? kWhite : kBlack)
                << std::hex << "code " << code << " line " << y;
            repeated += lit;
            left_blank += !line_drawing && (bits & 1);
        }
    }
    EXPECT_GT(repeated, 0);
    EXPECT_GT(left_blank, 0) << "no code outside C0h..DFh lights its eighth dot";
}

// Attribute bit 7 blinks the foreground: shown for 16 frames, hidden for 16. The background
// takes bits 4..6 only, so bit 7 never brightens it. The cursor (the cell's bottom two lines,
// all nine dots) is on for 8 frames and off for 8.
TEST_F(TextRasterTest, BlinkingAttributesAndTheCursorRunOnTheirOwnPeriods) {
    Put(0, 0, 0xDB, 0x8F);  // full block, blinking white on black
    Put(0, 1, 0xDB, 0x0F);  // the same without blinking
    Put(0, 2, ' ', 0xF0);   // blink bit with a light grey background
    machine.vga.cursor_visible = true;
    machine.vga.cursor_row = 3;
    machine.vga.cursor_col = 4;
    for (uint64_t frame = 0; frame < 72; ++frame) {
        const Picture p = Compose(frame);
        const bool blink_on = frame % 32 < 16, cursor_on = frame % 16 < 8;
        EXPECT_EQ(Dot(p, 0, 0, 3, 5), blink_on ? kWhite : kBlack) << frame;
        EXPECT_EQ(Dot(p, 0, 1, 3, 5), kWhite) << frame;
        EXPECT_EQ(Dot(p, 0, 2, 3, 5), kGrey) << frame;
        for (int y : {14, 15}) {
            for (int x : {0, 8}) {
                EXPECT_EQ(Dot(p, 3, 4, x, y), cursor_on ? kGrey : kBlack) << frame << " " << y;
            }
        }
        EXPECT_EQ(Dot(p, 3, 4, 0, 13), kBlack) << frame;
    }
}

class TextPictureTest : public test::MachineTest {};

TEST_F(TextPictureTest, CellsAreNineDotsWideInTheAttributeColours) {
    ConTextColor(14);
    ConTextBackground(1);
    ConWrite("A");
    machine.vga.cursor_visible = false;
    Picture pic;
    ComposePicture(machine.vga, 0, pic);
    ASSERT_EQ(pic.kind, Picture::Kind::Text);
    ASSERT_EQ(pic.width, 720);
    const auto glyph = Font8x16().subspan('A' * 16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool lit = x < 8 && (glyph[y] & (0x80 >> x));
            const uint8_t* px = &pic.rgb[(y * 720 + x) * 3];
            // yellow (3F,3F,15) on blue (00,00,2A)
            const std::array<int, 3> want =
                lit ? std::array<int, 3>{255, 255, 85} : std::array<int, 3>{0, 0, 170};
            ASSERT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), want) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace zb
