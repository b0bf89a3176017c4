// The BIOS keyboard buffer: 16 words (scan code high, ASCII low) at 0040:001E..003D with head
// and tail pointers at 0040:001A / 0040:001C, as the keyboard interrupt fills it. One slot is
// always left free, so it holds at most 15 keys; further presses are dropped (the BIOS beeps).
#pragma once
#include <array>
#include <cstdint>
#include <deque>

namespace zb {

constexpr uint16_t kKbdBufferStart = 0x1E;
constexpr uint16_t kKbdBufferEnd = 0x3E;

struct KeyboardBuffer {
    uint16_t head = kKbdBufferStart;  // 0040:001A
    uint16_t tail = kKbdBufferStart;  // 0040:001C
    std::array<uint16_t, 16> words{};
    // Keys typed ahead by a script, fed into the buffer whenever it has room (FeedTypeahead in
    // machine.h, which logs them as they land).
    std::deque<uint16_t> typeahead;

    bool Empty() const { return head == tail; }
    // The keyboard interrupt's store: false when the buffer is full.
    bool Push(uint16_t key_word);
    // The BIOS read (int 16h, AH=0) without the wait: false when empty.
    bool Pop(uint16_t& key_word);
    bool Peek(uint16_t& key_word) const;
    void Clear() { *this = KeyboardBuffer{}; }
};

// A key that entered the buffer: during WaitRetrace call `retrace` (0: before the first),
// `offset` dots after that call began, as BIOS word `word`.
struct LandedKey {
    uint64_t retrace = 0;
    uint64_t offset = 0;
    uint16_t word = 0;
    bool operator==(const LandedKey&) const = default;
};

// BIOS key words (scan code << 8 | ASCII) for the keys the command line and the window know.
uint16_t KeyWordForChar(char c);

}  // namespace zb
