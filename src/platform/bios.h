// Video and keyboard BIOS services of the emulated PC (int 10h, int 16h) and the BIOS data
// area fields the demo code reads.
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace zb {

// int 10h AH=00h: set video mode (3: 80x25 colour text, 13h: 320x200x256). Clears the screen
// and loads the mode's default colours (the VGA default palette for 13h).
void BiosSetVideoMode(uint8_t mode);
// int 10h AH=0Fh: current video mode number.
uint8_t BiosGetVideoMode();
// int 10h AX=1112h, BL=block: load the ROM 8x8 font; in mode 3 this gives 50 text rows.
void BiosLoadRom8x8Font(uint8_t block);
// int 10h AX=1130h, BH=selector: pointer to a ROM glyph table (3: 8x8, 6: 8x16; others: the
// 8x16 table), in code page 866 order.
FarPtr BiosFontPointer(uint8_t selector);
// int 10h AH=05h: select the active display page (only page 0 exists).
void BiosSelectPage(uint8_t page);
// int 10h AH=02h / 03h: cursor position of page 0.
void BiosSetCursor(uint8_t page, uint8_t row, uint8_t col);
void BiosGetCursor(uint8_t page, uint8_t& row, uint8_t& col);

// int 16h AH=00h: wait for a key and take it (scan code << 8 | ASCII).
uint16_t BiosReadKey();
// int 16h AH=01h: true when a key is waiting; `key` receives it without taking it.
bool BiosKeyStatus(uint16_t& key);

// int 11h equipment list, bit 1: a math coprocessor is installed.
bool CoprocessorPresent();

// BIOS data area.
uint16_t BdaKeyboardHead();  // 0040:001A
uint16_t BdaKeyboardTail();  // 0040:001C
void BdaSetKeyboardHead(uint16_t value);
uint16_t BdaColumns();      // 0040:004A
uint8_t BdaRowsMinusOne();  // 0040:0084

}  // namespace zb
