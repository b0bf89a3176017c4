// Reads the emulated text screen: character and attribute pairs, 80 columns a row; rows and
// columns count from 0.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace zb::test {

class TextScreenReader {
  public:
    explicit TextScreenReader(const uint8_t* cells, int columns = 80)
        : cells_(cells), columns_(columns) {}
    // The video memory of `m` as it is now.
    explicit TextScreenReader(const Machine& m) : TextScreenReader(m.vga.text.get()) {}

    // The characters of `row`, trailing blanks removed.
    std::string Row(int row) const;
    // `n` characters from (row, col), blanks kept.
    std::string Chars(int row, int col, int n) const;
    uint8_t Char(int row, int col) const { return cells_[2 * (row * columns_ + col)]; }
    uint8_t Attr(int row, int col) const { return cells_[2 * (row * columns_ + col) + 1]; }
    // The characters of `row` whose attribute is `attr`, in order (leading and trailing blanks
    // of that attribute included).
    std::string CharsWithAttr(int row, uint8_t attr) const;

  private:
    const uint8_t* cells_;
    int columns_;
};

}  // namespace zb::test
