// I/O ports of the emulated PC: 3C7h/3C8h/3C9h (DAC), 3D4h/3D5h (CRT controller), 3DAh
// (input status: bit 0 display blanked, bit 3 vertical retrace). Other ports read FFh and
// ignore writes.
#pragma once
#include <cstdint>

namespace zb {

void PortOut(uint16_t port, uint8_t value);
// A word write: low byte to `port`, high byte to `port` + 1 (the CRTC index/data idiom).
void PortOutW(uint16_t port, uint16_t value);
uint8_t PortIn(uint16_t port);

}  // namespace zb
