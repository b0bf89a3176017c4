#include "platform/trace.h"

#include <string>

#include "platform/cp866.h"
#include "platform/machine.h"

namespace zb {

void TraceEvent(std::string_view event, std::string_view argument) {
    Machine& m = pc();
    if (!m.trace.file) return;
    std::string line = std::to_string(m.retraces);
    line += ' ';
    line += event;
    if (!argument.empty()) {
        line += ' ';
        line += argument;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), m.trace.file);
}

void TraceTextRows() {
    Machine& m = pc();
    if (!m.trace.file) return;
    for (int r = 0; r < m.vga.text_rows; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) row += static_cast<char>(m.vga.text[2 * (r * 80 + c)]);
        std::string text = Cp866ToUtf8(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) TraceEvent("text-row", std::to_string(r + 1) + " " + text);
    }
}

}  // namespace zb
