#include "support/text_screen.h"

namespace zb::test {

std::string TextScreenReader::Row(int row) const {
    std::string s = Chars(row, 0, columns_);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string TextScreenReader::Chars(int row, int col, int n) const {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(Char(row, c));
    return s;
}

std::string TextScreenReader::CharsWithAttr(int row, uint8_t attr) const {
    std::string s;
    for (int c = 0; c < columns_; ++c) {
        if (Attr(row, c) == attr) s += static_cast<char>(Char(row, c));
    }
    return s;
}

}  // namespace zb::test
