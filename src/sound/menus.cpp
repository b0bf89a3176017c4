/*
 * Prints numbered console menus and turns a single key press into a driver file name or a hardware
 * setting. Each selector keeps a value table in the same order as its printed items, so the key's
 * position picks the value. The card menu repeats until a listed key arrives, while the other
 * three map an unlisted key to an auto-detect marker.
 */
#include "sound/menus.h"

#include <initializer_list>
#include <string_view>

#include "platform/console.h"

namespace zb {

namespace {

constexpr std::string_view kAutoLine = "   Any other key for auto-detect.";

void WriteMenu(std::string_view title, std::initializer_list<std::string_view> items,
               bool auto_line) {
    ConWriteLn();
    ConWriteLn(title);
    for (std::string_view item : items) ConWriteLn(item);
    if (auto_line) ConWriteLn(kAutoLine);
}

// Index 0..count-1 for the keys "1".."count", or -1.
int ChoiceOf(char key, int count) {
    // The key '3' gives 2, while '0' gives -1 and falls to the range test, as does a key past the
    // last item.
    const int k = key - '1';
    return k >= 0 && k < count ? k : -1;
}

}  // namespace

std::string SelectSoundCard() {
    static constexpr const char* kDrivers[] = {
        "STUFF\\GUS.MSE",   "STUFF\\SB1X.MSE", "STUFF\\SB2X.MSE",
        "STUFF\\SBPRO.MSE", "STUFF\\SB16.MSE", "STUFF\\PAS.MSE",
    };
    WriteMenu(" Select Sound Card: ",
              {"   1. Gravis Ultrasound", "   2. Sound Blaster 1.0", "   3. Sound Blaster 2.0",
               "   4. Sound Blaster Pro", "   5. Sound Blaster 16", "   6. Pro Audio Spectrum"},
              false);
    // No auto-detection here: a key that names no card is not an answer.
    for (;;) {
        const int k = ChoiceOf(ConReadKey(), 6);
        if (k >= 0) return kDrivers[k];
    }
}

uint16_t SelectBaseIO() {
    static constexpr uint16_t kPorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
    WriteMenu(" Select Base I/O Address: ",
              {"   1. 210h", "   2. 220h", "   3. 230h", "   4. 240h", "   5. 250h", "   6. 260h"},
              true);
    const int k = ChoiceOf(ConReadKey(), 6);
    return k >= 0 ? kPorts[k] : kAutoPort;
}

uint8_t SelectIRQ() {
    // The menu number is not the IRQ number: key 5 selects index 4, which is IRQ 11.
    static constexpr uint8_t kIrqs[] = {2, 3, 5, 7, 11, 12};
    WriteMenu(" Select IRQ: ",
              {"   1. IRQ 2", "   2. IRQ 3", "   3. IRQ 5", "   4. IRQ 7", "   5. IRQ 11",
               "   6. IRQ 12"},
              true);
    const int k = ChoiceOf(ConReadKey(), 6);
    return k >= 0 ? kIrqs[k] : kAutoIrq;
}

uint8_t SelectDMA() {
    static constexpr uint8_t kChannels[] = {1, 2, 3, 5};
    WriteMenu(" Select DMA Channel: ",
              {"   1. DMA Channel 1", "   2. DMA Channel 2", "   3. DMA Channel 3",
               "   4. DMA Channel 5"},
              true);
    // Only four items are listed, so keys 5 and 6 mean auto-detect here. Key 4 yields channel 5,
    // which InitCard also takes as the high DMA channel.
    const int k = ChoiceOf(ConReadKey(), 4);
    return k >= 0 ? kChannels[k] : kAutoDma;
}

}  // namespace zb
