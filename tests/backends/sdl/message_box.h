// Whether a shot of the window shows the message box with given lines: the box is drawn by
// the same layout the presenter uses (the picture's bottom left, the overlay's scale), and
// every pixel of its text must be the text colour while every other pixel of the box is not.
#pragma once
#include <string>
#include <vector>

#include "backends/common/overlay.h"
#include "backends/sdl/sdl_view.h"
#include "x_session.h"

namespace zb::test {

struct BoxRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Where the box of `lines` (UTF-8, as the session reports them) goes in a window of w x h.
inline BoxRect MessageBoxIn(int w, int h, const std::vector<std::string>& lines,
                            std::vector<std::string>* wrapped_out = nullptr) {
    const ViewRect v = FitPicture(w, h);
    const int scale = OverlayScale(v.h);
    const std::vector<std::string> wrapped = WrapMessages(lines, MessageColumns(v.w, scale));
    const MessageLayout l = LayoutMessages(wrapped, scale);
    if (wrapped_out) *wrapped_out = wrapped;
    return {v.x + l.pad, v.y + v.h - l.pad - l.h, l.w, l.h};
}

// True when `shot` shows the box of `lines`; else `why` names the first pixel that differs.
inline bool ShowsMessages(const Shot& shot, const std::vector<std::string>& lines,
                          std::string& why) {
    std::vector<std::string> wrapped;
    const BoxRect box = MessageBoxIn(shot.w, shot.h, lines, &wrapped);
    const int scale = OverlayScale(FitPicture(shot.w, shot.h).h);
    if (box.w <= 0 || box.x < 0 || box.y < 0 || box.x + box.w > shot.w || box.y + box.h > shot.h) {
        why = "no room for the box";
        return false;
    }
    std::vector<uint32_t> want(size_t(box.w) * size_t(box.h), 0);
    DrawMessages(wrapped, scale, want.data(), box.w, box.h, box.w);
    for (int y = 0; y < box.h; ++y) {
        for (int x = 0; x < box.w; ++x) {
            const bool lit = want[size_t(y) * size_t(box.w) + size_t(x)] == kOverlayText;
            const bool white = shot.At(box.x + x, box.y + y) == (kOverlayText & 0xFFFFFF);
            if (lit != white) {
                why = "box pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                      (white ? "text" : "not text") + "; box of \"" + lines.front() + "\"...";
                return false;
            }
        }
    }
    return true;
}

}  // namespace zb::test
