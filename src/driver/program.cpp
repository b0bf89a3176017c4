/*
 * Runs the show and turns the way it ends into an exit code. RunProgram passes the start-up and
 * the main sequence to RunUntilExit, which catches the two exit exceptions, quiets the sound and
 * returns the code. That code is then traced, after a normal end and after a caught one.
 */
#include "driver/program.h"

#include <string>

#include "display/frame.h"
#include "display/keywait.h"
#include "display/points3d.h"
#include "display/textscreen.h"
#include "driver/sequence.h"
#include "driver/shutdown.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/program_exit.h"
#include "platform/terminal.h"
#include "platform/trace.h"
#include "runtime/scene.h"
#include "scenes/title.h"
#include "sound/soundsetup.h"

namespace zb {

namespace {
int StopAfterSoundFailure() {
    try {
        // A ProgramExit out of ShutDown replaces the 1 with its own code.
        RunScene("ShutDown", ShutDown);
        return 1;
    } catch (const ProgramExit& e) {
        SoundShutDown();
        return e.code;
    }
}
}  // namespace

int RunUntilExit(void (*part)()) {
    try {
        part();
        return 0;
    } catch (const SoundFailureExit&) {
        return StopAfterSoundFailure();
    } catch (const ProgramExit& e) {
        // An abnormal stop still leaves the sound quiet.
        try {
            // A second ProgramExit from here is dropped, so the first one's code is returned.
            SoundShutDown();
        } catch (const ProgramExit&) {
        }
        return e.code;
    }
}

int RunProgram(const ProgramOptions& options) {
    // Handed over through gTitle because the lambda below must capture nothing to convert to a
    // plain function pointer.
    gTitle.CloudSeed = options.cloud_seed;
    const int code = RunUntilExit([] {
        if (!CoprocessorPresent()) {
            ConWriteLn("Numeric co-processor required");
            UserMessage("Numeric co-processor required");
            throw ProgramExit{255};
        }
        InitDisplay();
        InitTrig();
        InitTextScreen();
        InitKeyWait();
        RunMainSequence();
    });
    TraceEvent("exit", std::to_string(code));
    return code;
}

}  // namespace zb
