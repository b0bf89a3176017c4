// Greetings: a background that melts a little more every frame, with the greeting pictures
// laid over it one after another.
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace zb {

void GreetingsScene();
// One in-place melt pass over the inclusive rectangle: every pixel becomes the average of its
// four neighbours plus one, and values that would reach 255 or 256 wrap to 0. Pixels above and
// to the left have already been replaced when they are read.
// `buffer` is a whole 65,536-byte block.
void MeltFilter(uint16_t row_first, uint16_t row_last, uint16_t col_first, uint16_t col_last,
                Seg buffer);
// The same pass in the build's baseline vector form (SSE2, in the AVX encoding where the
// processor has it), which MeltFilter uses where the processor has no AVX2.
void MeltFilterBaseline(uint16_t row_first, uint16_t row_last, uint16_t col_first,
                        uint16_t col_last, Seg buffer);
// The same pass pixel by pixel in the order of its definition, with 16-bit offsets: the
// reference the fast passes are tested against.
void MeltFilterReference(uint16_t row_first, uint16_t row_last, uint16_t col_first,
                         uint16_t col_last, Seg buffer);

}  // namespace zb
