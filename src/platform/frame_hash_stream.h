// The parts of a frame hash streamed through XXH3: included by each form's file after
// <xxhash.h> (with XXH_INLINE_ALL), so that the loop is compiled with that file's vectors.
#pragma once
#include <cstdint>

#include "platform/frame_hash.h"

namespace zb {
namespace {
uint64_t StreamXxh3OfParts(const HashPart* parts, int count) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    for (int i = 0; i < count; ++i) XXH3_64bits_update(&state, parts[i].data, parts[i].size);
    return XXH3_64bits_digest(&state);
}
}  // namespace
}  // namespace zb
