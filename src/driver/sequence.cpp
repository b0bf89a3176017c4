// The program from start-up to exit code: the coprocessor test, the start-up of the display
// library, the fixed order of the scenes and the shutdown.
#include "driver/show.h"

#include "display/frame.h"
#include "display/keywait.h"
#include "display/textscreen.h"
#include "driver/startup.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "sound/soundsetup.h"
// scene headers
#include "scenes/firedots.h"
#include "scenes/logo.h"

namespace zb {

void RunMainSequence() {
    RunScene("SoundSetup", SoundSetup);
    // sequence: title
    StartMusicPlayback();
    FlushKeyboard();
    // sequence: dot cloud
    RunScene("LogoScene", LogoScene);
    RunScene("FireDotsScene", FireDotsScene);
    // sequence: greetings
    // sequence: wobble
    // sequence: rotozoom
    // sequence: end
    RunScene("ShutDown", ShutDown);
}

}  // namespace zb
