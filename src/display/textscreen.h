// Layout of the text screen (segment, columns, rows), direct text writing and a stack of
// saved screens.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace zb {

struct SavedScreen {
    Seg block = nullptr;
    uint16_t size = 0;
    uint8_t cursor_col = 0, cursor_row = 0;
};

struct TextScreenState {
    uint16_t TextVideoSeg = 0xB800;
    uint8_t TextColumns = 80;
    uint8_t TextRows = 25;
    std::array<SavedScreen, 25> ScreenStack{};
    uint8_t StackHeight = 0;
    bool Saved = false;
};
extern TextScreenState gTextScreen;

void InitTextScreen();
void WriteTextAt(std::string_view text, int16_t column, uint8_t row, uint8_t attr);
void PushScreen();
void PopScreen();

}  // namespace zb
