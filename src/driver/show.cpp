/*
 * Runs the program from the coprocessor test to the exit code, which is traced last, and turns a
 * ProgramExit from start-up or a scene into that code.
 */
#include "driver/show.h"

#include <cstdio>
#include <string>

#include "display/frame.h"
#include "display/keywait.h"
#include "display/textscreen.h"
#include "driver/heapmem.h"
#include "driver/startup.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/trace.h"
#include "sound/soundsetup.h"

namespace zb {

void InitTrig();  // display/points3d

int RunProgram() {
    int code = 0;
    try {
        if (!pc().has_fpu) {
            ConWriteLn("Numeric co-processor required");
            std::fprintf(stderr, "Numeric co-processor required\n");
            // Set without a throw, so SoundShutDown is not called on this path.
            code = 255;
        } else {
            InitDisplay();
            InitTrig();
            InitTextScreen();
            InitKeyWait();
            RunMainSequence();
        }
    } catch (const ProgramExit& e) {
        code = e.code;
        // An abnormal stop still leaves the sound quiet.
        try {
            // Its own ProgramExit is swallowed, because code already holds the first one's value.
            SoundShutDown();
        } catch (const ProgramExit&) {
        }
    }
    TraceEvent("exit", std::to_string(code));
    return code;
}

}  // namespace zb
