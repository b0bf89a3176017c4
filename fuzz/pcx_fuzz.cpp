// Fuzzes LoadPCX with the input as the whole file. Checks: no access outside the buffers
// (sanitizers), nothing written past byte 63999 of Dest, the result codes' promises about
// Pal, the file closed and the temporary block released.
#include <algorithm>
#include <cstring>

#include "fuzz_machine.h"
#include "pictures/pcx.h"
#include "runtime/heapmem.h"

using namespace zb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Machine& m = fuzz::FuzzMachine();
    static Seg dest = GetMem(64000);
    std::memset(dest, 0x5A, 64000);
    std::memset(dest + 64000, 0, 65536 - 64000);
    fuzz::SetFile("stuff/f.pcx", data, size);

    Palette pal;
    pal.fill(0xC8);
    const uint32_t heap_used = m.heap.used;
    const uint8_t result = LoadPCX("stuff\\f.pcx", dest, pal);

    fuzz::Check(result <= 3);
    fuzz::Check(std::all_of(dest + 64000, dest + 65536, [](uint8_t b) { return b == 0; }));
    if (result == 0) {
        fuzz::Check(std::all_of(pal.begin(), pal.end(), [](uint8_t c) { return c <= 63; }));
    } else {
        fuzz::Check(std::all_of(pal.begin(), pal.end(), [](uint8_t c) { return c == 0xC8; }));
    }
    fuzz::Check(m.dos.open_files.empty());
    fuzz::Check(m.heap.used == heap_used);
    return 0;
}
