#include "platform/keyboard.h"

#include <cctype>
#include <cstddef>

namespace zb {

namespace {
uint16_t Next(uint16_t p) {
    return p + 2 >= kKbdBufferEnd ? kKbdBufferStart : p + 2;
}
std::size_t Slot(uint16_t p) {
    return (p - kKbdBufferStart) / 2;
}
}  // namespace

bool KeyboardBuffer::Push(uint16_t key_word) {
    const uint16_t next = Next(tail);
    if (next == head) return false;
    words[Slot(tail)] = key_word;
    tail = next;
    return true;
}

bool KeyboardBuffer::Peek(uint16_t& key_word) const {
    if (Empty()) return false;
    key_word = words[Slot(head)];
    return true;
}

bool KeyboardBuffer::Pop(uint16_t& key_word) {
    if (!Peek(key_word)) return false;
    head = Next(head);
    return true;
}

// Scan codes of the US keyboard for the printable characters.
uint16_t KeyWordForChar(char ch) {
    static const char* const kRows[] = {
        "1234567890-=",  // scan 02..0D
        "qwertyuiop[]",  // 10..1B
        "asdfghjkl;'`",  // 1E..29
        "zxcvbnm,./",    // 2C..35
    };
    static const char* const kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                           "ZXCVBNM<>?"};
    static constexpr uint8_t kFirstScan[] = {0x02, 0x10, 0x1E, 0x2C};
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') return 0x3920;
    if (c == '\r') return 0x1C0D;
    if (c == 27) return 0x011B;
    if (c == '\t') return 0x0F09;
    if (c == 8) return 0x0E08;
    if (c == '\\' || c == '|') return static_cast<uint16_t>(0x2B00 | c);
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; kRows[r][i]; ++i) {
            if (kRows[r][i] == ch || kShifted[r][i] == ch) {
                return static_cast<uint16_t>(((kFirstScan[r] + i) << 8) | c);
            }
        }
    }
    return c;  // no scan code known: ASCII alone
}

}  // namespace zb
