// The sound kit's check of a GDM module's header, offsets and counts against the file: any
// bytes must give a status without reading outside them.
#include <cstddef>
#include <cstdint>

#include "sound/gdm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zb::GdmHeader header;
    const uint16_t status = zb::CheckGdm(data, size, header);
    if (status != 0 && status != 1 && status != 3 && status != 5) __builtin_trap();
    return 0;
}
