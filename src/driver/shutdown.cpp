#include "display/frame.h"
#include "driver/heapmem.h"
#include "driver/show.h"
#include "platform/console.h"
#include "sound/soundsetup.h"

namespace zb {

void ShutDown() {
    SoundShutDown();
    SetMode(SavedMode);
    if (BackBuffer) {
        FreeMem(BackBuffer, kFrameBytes);
        BackBuffer = nullptr;
    }
    ConWriteLn("Shut down complete...");
}

}  // namespace zb
