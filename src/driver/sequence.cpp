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
#include "scenes/dotcloud.h"
#include "scenes/endscene.h"
#include "scenes/firedots.h"
#include "scenes/greetings.h"
#include "scenes/logo.h"
#include "scenes/rotozoom.h"
#include "scenes/title.h"
#include "scenes/wobble.h"

namespace zb {

void RunMainSequence() {
    RunScene("SoundSetup", SoundSetup);
    RunScene("TitleScreen", TitleScreen);
    StartMusicPlayback();
    FlushKeyboard();
    RunScene("DotCloudScene", DotCloudScene);
    RunScene("LogoScene", LogoScene);
    RunScene("FireDotsScene", FireDotsScene);
    RunScene("GreetingsScene", GreetingsScene);
    RunScene("WobbleScene", WobbleScene);
    RunScene("RotozoomScene", RotozoomScene);
    RunScene("EndScene", EndScene);
    RunScene("ShutDown", ShutDown);
}

}  // namespace zb
