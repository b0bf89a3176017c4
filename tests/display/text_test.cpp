/*
 * Draws text and sprites into a 320-pixel-wide buffer in memory and compares the resulting bytes
 * with expected positions and colours. The fixture aims gDisplay.DrawTarget at that buffer, and
 * the tests read it back through At, CountLit or raw offsets. Text tests call SelectFont before
 * InstallFont, because selecting a font resets gText.FontData. Sprite drawing tests fill a
 * gText.SpriteTable record, position it with PlaceSprite, then call DrawSprite.
 */
#include "display/text.h"

#include <gtest/gtest.h>

#include <memory>

#include "display/frame.h"
#include "platform/bios.h"
#include "platform/fonts.h"
#include "support/machine_fixture.h"

namespace zb {
namespace {

class TextTest : public test::MachineTest {
  protected:
    void SetUp() override {
        InitDisplay();
        gDisplay.DrawTarget = FarPtr{frame.get(), 0};
    }
    // Replaces the selected BIOS table by a test font in which every glyph row is `row_byte`.
    void InstallFont(uint8_t row_byte) {
        std::fill_n(font.get(), kSegmentBytes, row_byte);
        gText.FontData = FarPtr{font.get(), 0};
    }
    uint8_t At(int x, int y) const { return frame[y * 320 + x]; }
    int CountLit(uint8_t colour) const {
        return static_cast<int>(std::count(frame.get(), frame.get() + kFrameBytes, colour));
    }

    // Spans a whole segment, not just a frame, so offsets that wrap at 16 bits stay inside it.
    std::unique_ptr<uint8_t[]> frame = std::make_unique<uint8_t[]>(kSegmentBytes);
    std::unique_ptr<uint8_t[]> font = std::make_unique<uint8_t[]>(kSegmentBytes);
};

TEST_F(TextTest, SelectFontTakesTheBiosTableAndGlyphHeightFollowsTheSelector) {
    struct Case {
        uint8_t selector;
        int rows;
    };
    for (const Case c : {Case{3, 8}, Case{6, 16}, Case{2, 16}}) {
        SCOPED_TRACE(int(c.selector));
        SelectFont(c.selector);
        EXPECT_EQ(gText.FontSelector, c.selector);
        EXPECT_EQ(gText.FontData, BiosFontPointer(c.selector));
        std::fill_n(frame.get(), kSegmentBytes, 0);
        // Comes after SelectFont, which would otherwise replace the pointer. Solid glyphs light
        // the space in the text too, so the nine characters form one unbroken box.
        InstallFont(0xFF);
        DrawText("Fire Dots", 125, 100, 255);
        // Character k begins at x + 8k: nine characters cover columns 133..204.
        for (int y = 90; y < 130; ++y) {
            for (int x = 100; x < 240; ++x) {
                const bool inside = x >= 133 && x <= 204 && y >= 100 && y < 100 + c.rows;
                ASSERT_EQ(At(x, y), inside ? 255 : 0) << x << "," << y;
            }
        }
        // Catches pixels outside the scanned window: 72 columns give 576 lit pixels at 8 rows and
        // 1152 at 16.
        EXPECT_EQ(CountLit(255), 72 * c.rows);
    }
}

TEST_F(TextTest, RomGlyphsAreDrawnLitPixelsOnly) {
    SelectFont(6);
    // A non-zero background shows that clear glyph bits leave the target as it was.
    std::fill_n(frame.get(), kSegmentBytes, 9);
    DrawText("F", 10, 20, 200);
    const auto glyphs = Font8x16();
    for (int r = 0; r < 16; ++r) {
        const uint8_t bits = glyphs[16 * 'F' + r];
        for (int b = 0; b < 8; ++b) {
            // Bit 7 is the leftmost pixel. The first character starts 8 columns right of x, so b =
            // 0 tests 0x80 at column 18.
            EXPECT_EQ(At(18 + b, 20 + r), (bits & (0x80 >> b)) ? 200 : 9) << r << "," << b;
        }
    }
    EXPECT_EQ(At(17, 20), 9);
    EXPECT_EQ(At(26, 20), 9);
}

TEST_F(TextTest, GlyphByte80hLightsOnlyTheLeftmostColumn) {
    SelectFont(6);
    InstallFont(0x80);
    DrawText("ab", 0, 0, 7);
    EXPECT_EQ(CountLit(7), 2 * 16);
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(At(8, r), 7);
        EXPECT_EQ(At(16, r), 7);
    }
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
    SelectFont(6);
    InstallFont(0xFF);
    DrawText("", 0, 0, 7);
    EXPECT_EQ(CountLit(7), 0);
}

TEST_F(TextTest, OffsetsWrapInsideTheSegment) {
    SelectFont(6);
    InstallFont(0xFF);
    // Rows 199.. run past the frame into the rest of the segment and wrap to its start.
    DrawText("A", 0, 204, 5);
    EXPECT_EQ(frame[static_cast<uint16_t>(204 * 320 + 8)], 5);
    // 219 x 320 + 15 = 70095, which wraps to 70095 - 65536 = 4559; the offset above, 65288, still
    // fits.
    EXPECT_EQ(frame[static_cast<uint16_t>(219 * 320 + 15)], 5);
}

TEST_F(TextTest, PlaceSpriteKeepsThePreviousPosition) {
    PlaceSprite(7, 10, 20);
    PlaceSprite(7, 30, 40);
    const SpriteRecord& s = gText.SpriteTable[7];
    EXPECT_EQ(s.PrevX, 10);
    EXPECT_EQ(s.PrevY, 20);
    EXPECT_EQ(s.X, 30);
    EXPECT_EQ(s.Y, 40);
    EXPECT_EQ(gText.SpriteTable[6].X, 0);
}

TEST_F(TextTest, SpriteModes) {
    // A 3 x 2 sprite over a target of F0h; each mode's expected rows.
    const uint8_t pixels[6] = {0x00, 0x05, 0x0F, 0x05, 0x00, 0x30};
    struct Case {
        const char* name;
        int16_t transparent;
        uint8_t or_mode;
        uint8_t expect[6];
    };
    // With OR mode off, a byte equal to the key leaves F0h in place. With it on, F0h | 05h = F5h
    // and F0h | 00h = F0h, so opaque and key 0 look the same.
    const Case cases[] = {
        {"opaque", -1, 0, {0x00, 0x05, 0x0F, 0x05, 0x00, 0x30}},
        {"key 0", 0, 0, {0xF0, 0x05, 0x0F, 0x05, 0xF0, 0x30}},
        {"key 5", 5, 0, {0x00, 0xF0, 0x0F, 0xF0, 0x00, 0x30}},
        {"key from low byte", 0x105, 0, {0x00, 0xF0, 0x0F, 0xF0, 0x00, 0x30}},
        {"or, opaque", -1, 1, {0xF0, 0xF5, 0xFF, 0xF5, 0xF0, 0xF0}},
        {"or, key 0", 0, 1, {0xF0, 0xF5, 0xFF, 0xF5, 0xF0, 0xF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill_n(frame.get(), kSegmentBytes, 0xF0);
        SpriteRecord& s = gText.SpriteTable[3];
        s.Width = 3;
        s.Height = 2;
        s.Pixels = pixels;
        s.Transparent = c.transparent;
        s.OrMode = c.or_mode;
        // Columns 317 to 319 end the row, so one pixel too many would land on (0, 51), which is
        // checked below.
        PlaceSprite(3, 317, 50);
        DrawSprite(3);
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(At(317 + i, 50 + j), c.expect[j * 3 + i]) << i << "," << j;
            }
        }
        EXPECT_EQ(At(316, 50), 0xF0);
        EXPECT_EQ(At(0, 51), 0xF0);
        EXPECT_EQ(At(317, 52), 0xF0);
    }
}

// Offsets simply count on: the third pixel goes to 10 x 320 + 318 + 2 = 3520, which is column 0 of
// row 11.
TEST_F(TextTest, SpriteRowsRunOnIntoTheNextRowUnclipped) {
    const uint8_t pixels[4] = {1, 2, 3, 4};
    SpriteRecord& s = gText.SpriteTable[255];
    s.Width = 4;
    s.Height = 1;
    s.Pixels = pixels;
    s.Transparent = -1;
    PlaceSprite(255, 318, 10);
    DrawSprite(255);
    EXPECT_EQ(At(318, 10), 1);
    EXPECT_EQ(At(319, 10), 2);
    EXPECT_EQ(At(0, 11), 3);
    EXPECT_EQ(At(1, 11), 4);
}

}  // namespace
}  // namespace zb
