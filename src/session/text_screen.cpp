#include "session/text_screen.h"

#include "platform/cp866.h"

namespace zb {

std::string TextScreenLines(const Machine& m) {
    std::string out;
    for (int r = 0; r < m.vga.text_rows; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) row += static_cast<char>(m.vga.text[2 * (r * 80 + c)]);
        std::string text = Cp866ToUtf8(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) out += text + "\n";
    }
    return out;
}

}  // namespace zb
