// The emulated PC's memory as real-mode segments the demo code addresses directly.
#pragma once

#include "platform/memory.h"

namespace zb {

// A000h: the VGA graphics window (64 KiB; bytes 64000.. are never shown).
Seg GraphicsMemory();
// B800h: the colour text memory (character, attribute pairs).
Seg TextMemory();

}  // namespace zb
