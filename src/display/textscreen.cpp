/*
 * Writes character and attribute pairs straight into text memory and keeps a stack of whole
 * screens with their cursors. InitTextScreen sets the layout that WriteTextAt computes its cells
 * from. PushScreen copies the screen into a heap block, and PopScreen puts the latest copy back
 * and frees it.
 */
#include "display/textscreen.h"

#include <algorithm>

#include "platform/address_space.h"
#include "platform/bios.h"
#include "runtime/heapmem.h"
#include "runtime/state_reset.h"

namespace zb {

TextScreenState gTextScreen;
namespace {
const StateReset kReset([] { gTextScreen = TextScreenState{}; });
}  // namespace

namespace {
void ReadLayout() {
    // Low readings are raised to 40 columns and 12 rows: a last-row value of 24 gives 25 rows, 0
    // gives 12.
    gTextScreen.TextColumns = static_cast<uint8_t>(std::max<uint16_t>(BdaColumns() & 0xFF, 40));
    gTextScreen.TextRows = static_cast<uint8_t>(std::max<int>(BdaRowsMinusOne() + 1, 12));
}
}  // namespace

void InitTextScreen() {
    gTextScreen.TextVideoSeg = BiosGetVideoMode() == 7 ? 0xB000 : 0xB800;
    BiosSelectPage(0);
    ReadLayout();
    gTextScreen.StackHeight = 0;
    gTextScreen.Saved = false;
}

void WriteTextAt(std::string_view text, int16_t column, uint8_t row, uint8_t attr) {
    // A negative column centres the text: 20 characters on 80 columns start at column 30.
    if (column < 0) column = static_cast<int16_t>((gTextScreen.TextColumns - int(text.size())) / 2);
    auto cell = static_cast<uint16_t>(row * gTextScreen.TextColumns + column);
    Seg mem = TextMemory();
    for (char c : text) {
        mem[static_cast<uint16_t>(cell * 2)] = static_cast<uint8_t>(c);
        mem[static_cast<uint16_t>(cell * 2 + 1)] = attr;
        ++cell;
    }
}

void PushScreen() {
    // With all 25 entries in use the call does nothing.
    if (gTextScreen.StackHeight >= gTextScreen.ScreenStack.size()) return;
    ReadLayout();
    SavedScreen& s = gTextScreen.ScreenStack[gTextScreen.StackHeight];
    s.size = static_cast<uint16_t>(gTextScreen.TextColumns * gTextScreen.TextRows * 2);
    s.block = GetMem(s.size);
    std::copy_n(TextMemory(), s.size, s.block);
    BiosGetCursor(0, s.cursor_row, s.cursor_col);
    ++gTextScreen.StackHeight;
    gTextScreen.Saved = true;
}

void PopScreen() {
    if (gTextScreen.StackHeight == 0) {
        gTextScreen.Saved = false;
        return;
    }
    SavedScreen& s = gTextScreen.ScreenStack[--gTextScreen.StackHeight];
    // The size kept at the push is used, as the layout may have changed since.
    std::copy_n(s.block, s.size, TextMemory());
    BiosSetCursor(0, s.cursor_row, s.cursor_col);
    FreeMem(s.block, s.size);
    s = SavedScreen{};
}

}  // namespace zb
