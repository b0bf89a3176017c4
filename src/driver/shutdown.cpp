/*
 * Ends the show in a fixed order: sound off, video mode restored, BackBuffer freed, closing line
 * printed.
 */
#include "display/frame.h"
#include "platform/console.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"
#include "sound/soundsetup.h"

namespace zb {

void ShutDown() {
    SoundShutDown();
    SetMode(gDisplay.SavedMode);
    if (gShow.BackBuffer) {
        FreeMem(gShow.BackBuffer, kFrameBytes);
        // Cleared so that a second call frees nothing.
        gShow.BackBuffer = nullptr;
    }
    ConWriteLn("Shut down complete...");
}

}  // namespace zb
