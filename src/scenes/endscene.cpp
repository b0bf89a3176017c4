#include "scenes/endscene.h"

#include <cstdint>

#include "display/frame.h"
#include "display/palette.h"
#include "pictures/bmp.h"
#include "runtime/show_state.h"

namespace zb {

namespace {
constexpr int16_t kHoldRetraces = 800;  // the hold ends once the counter passes this
}

void EndScene() {
    FadeOut();
    LoadBmpPalette("stuff\\end.bmp");
    // The picture's bottom 199 rows land on rows 199..1; row 0 and the pixels of values 0 and
    // 14 keep the last rotozoom frame.
    if (gShow.BackBuffer) {
        DrawBmpFile(0, 0, 319, 199, 0, "stuff\\end.bmp");
        CopyBuffer(FarPtr{gShow.BackBuffer}, Screen(), kFrameBytes);
    }
    int16_t counter = 0;
    do {
        ++counter;
        WaitRetrace();
    } while (!KeyAvailable() && counter <= kHoldRetraces);
    FadeOut();
    FlushKeyboard();
}

}  // namespace zb
