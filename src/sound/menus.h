// The four set-up menus: sound card, base I/O port, IRQ line, DMA channel. Each writes its
// lines on the console and reads one key without echo.
#pragma once
#include <cstdint>
#include <string>

namespace zb {

constexpr uint16_t kAutoPort = 0xFFFF;
constexpr uint8_t kAutoIrq = 0xFF;
constexpr uint8_t kAutoDma = 0xFF;

// The driver file of the chosen card; waits until one of the keys 1 to 6 is pressed.
std::string SelectSoundCard();
uint16_t SelectBaseIO();
uint8_t SelectIRQ();
uint8_t SelectDMA();

}  // namespace zb
