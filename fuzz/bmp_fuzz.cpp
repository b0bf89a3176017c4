// Fuzzes the BMP readers. The first 9 input bytes are the geometry (X, Y, Width, Height as
// little-endian 16-bit values, then Key); the rest is the file. Checks: no access outside the
// buffers (sanitizers), nothing written past byte 63999 of either frame, the counter's final
// value, no file left open.
#include <algorithm>
#include <cstring>

#include "display/frame.h"
#include "fuzz_machine.h"
#include "pictures/bmp.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"

using namespace zb;

namespace {
int16_t Le16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}
bool TailClear(Seg frame) {
    return std::all_of(frame + 64000, frame + 65536, [](uint8_t b) { return b == 0; });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    Machine& m = fuzz::FuzzMachine();
    static Seg ring = GetMem(65536);
    static Seg target = GetMem(64000);
    static Seg back = GetMem(64000);
    static bool init = [] {
        InitDisplay();
        return true;
    }();
    (void)init;
    std::memset(target + 64000, 0, 65536 - 64000);
    std::memset(back + 64000, 0, 65536 - 64000);
    gDisplay.DrawTarget = FarPtr{target, 0};
    gShow.BackBuffer = back;

    const int16_t x = Le16(data), y = Le16(data + 2), width = Le16(data + 4),
                  height = Le16(data + 6);
    const uint8_t key = data[8];
    fuzz::SetFile("stuff/f.bmp", data + 9, size - 9);

    LoadBmpPalette("stuff\\f.bmp");
    ReadBmpPixels(static_cast<uint16_t>(width), height, "stuff\\f.bmp", ring);
    const uint64_t reads = height > 0 ? uint64_t(height) * (uint64_t(uint16_t(width)) + 1) : 0;
    fuzz::Check(gBmp.SharedCounter == static_cast<int32_t>(static_cast<uint32_t>(1 + reads)));
    DrawBmpPixels(x, y, width, height, key, ring);
    DrawBmpFile(x, y, width, height, key, "stuff\\f.bmp");

    fuzz::Check(TailClear(target) && TailClear(back));
    fuzz::Check(m.dos.open_files.empty());
    return 0;
}
