/*
 * Plays the show's scenes one after another, where an exception from a step skips all the later
 * ones, ShutDown included, and is left to the caller.
 */
#include "driver/sequence.h"

#include "display/frame.h"
#include "driver/shutdown.h"
#include "runtime/scene.h"
#include "scenes/dotcloud.h"
#include "scenes/endscene.h"
#include "scenes/firedots.h"
#include "scenes/greetings.h"
#include "scenes/logo.h"
#include "scenes/rotozoom.h"
#include "scenes/title.h"
#include "scenes/wobble.h"
#include "sound/soundsetup.h"

namespace zb {

void RunMainSequence() {
    RunScene("SoundSetup", SoundSetup);
    RunScene("TitleScreen", TitleScreen);
    // This call and the next run outside RunScene, so they get no scene lines in the trace.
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
