#include "platform/console.h"

#include <cstring>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/work.h"

namespace zb {

ConsoleState& Console() {
    return pc().console;
}

namespace {
constexpr int kColumns = 80;

int Rows() {
    return pc().vga.text_rows;
}

void FillRow(Vga& vga, int row, uint8_t attr) {
    for (int c = 0; c < kColumns; ++c) {
        vga.text[2 * (row * kColumns + c)] = ' ';
        vga.text[2 * (row * kColumns + c) + 1] = attr;
    }
}

void LineFeed(Vga& vga) {
    if (vga.cursor_row + 1 < Rows()) {
        ++vga.cursor_row;
        return;
    }
    std::memmove(vga.text.get(), vga.text.get() + 2 * kColumns, 2 * kColumns * (Rows() - 1));
    FillRow(vga, Rows() - 1, Console().text_attr);
    // The scroll moved the whole screen up in video memory.
    ChargeWrites(vga.text.get(), 2 * kColumns * Rows());
}
}  // namespace

void ConClrScr() {
    Vga& vga = pc().vga;
    CatchUpRaster();
    for (int r = 0; r < Rows(); ++r) FillRow(vga, r, Console().text_attr);
    vga.cursor_col = vga.cursor_row = 0;
    ChargeWrites(vga.text.get(), 2 * kColumns * Rows());
}

void ConGotoXY(int x, int y) {
    if (x < 1 || x > kColumns || y < 1 || y > Rows()) return;
    Vga& vga = pc().vga;
    CatchUpRaster();
    vga.cursor_col = x - 1;
    vga.cursor_row = y - 1;
    Spend(pc().profile->costs.bios_video_call);  // the cursor is moved through the BIOS
}

int ConWhereX() {
    return pc().vga.cursor_col + 1;
}
int ConWhereY() {
    return pc().vga.cursor_row + 1;
}
int ConRows() {
    return Rows();
}

void ConTextColor(uint8_t colour) {
    uint8_t& a = Console().text_attr;
    a = static_cast<uint8_t>((a & 0x70) | (colour & 0x8F));
}

void ConTextBackground(uint8_t colour) {
    uint8_t& a = Console().text_attr;
    a = static_cast<uint8_t>((a & 0x8F) | ((colour & 0x07) << 4));
}

void ConWrite(std::string_view text) {
    Machine& m = pc();
    Vga& vga = m.vga;
    const Picoseconds char_cost = m.profile->costs.console_char;
    // Each character is caught up and charged on its own while the beam's frames are taken;
    // else the string is charged at once (the same time in all, and nobody sees the frames
    // it passes).
    CatchUpRaster(m);
    const bool each = m.raster_wanted == RasterWanted::Yes;
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (each) CatchUpRaster(m);
        switch (c) {
            case '\r':
                vga.cursor_col = 0;
                break;
            case '\n':
                LineFeed(vga);
                break;
            case 8:
                if (vga.cursor_col > 0) --vga.cursor_col;
                break;
            case 7:
                break;
            default: {
                const int cell = vga.cursor_row * kColumns + vga.cursor_col;
                vga.text[2 * cell] = c;
                vga.text[2 * cell + 1] = Console().text_attr;
                if (++vga.cursor_col >= kColumns) {
                    vga.cursor_col = 0;
                    LineFeed(vga);
                }
            }
        }
        if (each) Spend(m, char_cost);
    }
    if (!each) Spend(m, char_cost * text.size());
    // The write leaves the cursor after its text: one more call of the BIOS.
    Spend(m, m.profile->costs.bios_video_call);
}

void ConWriteLn(std::string_view text) {
    ConWrite(text);
    ConWrite("\r\n");
}

char ConReadKey() {
    ConsoleState& con = Console();
    if (con.pending_scan >= 0) {
        const char c = static_cast<char>(con.pending_scan);
        con.pending_scan = -1;
        return c;
    }
    const uint16_t key = BiosReadKey();
    const uint8_t ascii = key & 0xFF;
    if (ascii == 0) con.pending_scan = key >> 8;
    return static_cast<char>(ascii);
}

void ConDiscardPendingKey() {
    Console().pending_scan = -1;
}

bool ConKeyPressed() {
    if (Console().pending_scan >= 0) return true;
    uint16_t key;
    return BiosKeyStatus(key);
}

}  // namespace zb
