// The text console the demo code writes to (Turbo Pascal CRT style): output goes straight
// into text memory in the current attribute, with line ends, scrolling and the hardware
// cursor; keys are read without echo, an extended key as two characters (0, scan code).
#pragma once
#include <cstdint>
#include <string_view>

namespace zb {

struct ConsoleState {
    uint8_t text_attr = 0x07;
    int pending_scan = -1;  // second character of an extended key
};

ConsoleState& Console();

void ConClrScr();
void ConGotoXY(int x, int y);  // 1-based column, row
int ConWhereX();
int ConWhereY();
// The rows of the text screen (25 or 50).
int ConRows();
void ConTextColor(uint8_t colour);
void ConTextBackground(uint8_t colour);
// Writes text (bytes in code page 866); CR, LF, BS and BEL act as on a TTY.
void ConWrite(std::string_view text);
void ConWriteLn(std::string_view text = {});
// Reads one key without echo, waiting as long as it takes.
char ConReadKey();
// True when a key (or the second half of an extended key) is waiting.
bool ConKeyPressed();
// Forgets the second half of an extended key read by ConReadKey, so that it cannot reach a
// later reader.
void ConDiscardPendingKey();

}  // namespace zb
