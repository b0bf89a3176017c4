// Where the 4:3 picture goes in a window, and how it gets there so that every source pixel
// covers the same shape: the picture is first scaled by a whole number in each direction (the
// prescale, at least the size it is shown at), then by a linear-filtered step of less than one
// pixel down to the view (sharp-bilinear). Where the prescale meets the view exactly (320x200
// in 1600x1200 is 5x6) no filtering happens at all.
#pragma once
#include <cstdint>
#include <vector>

namespace zb {

struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
};

constexpr int kViewUnitW = 320;
constexpr int kViewUnitH = 240;

// The largest 4:3 rectangle that fits the window, centred.
ViewRect FitPicture(int window_w, int window_h);

// The whole-number factor for one direction: the smallest with source * factor >= view
// (at least 1), and at most what keeps source * factor within `max_size` (0: no limit).
int PrescaleFactor(int view, int source, int max_size = 0);

// One view pixel along one direction of sharp-bilinear done on the CPU: the blend of source
// pixels `a` and `b` in which `b` weighs w/256 (w = 0: pixel `a` alone). The taps are where a
// linear filter samples the picture prescaled by PrescaleFactor(view, source) (pixel centres,
// edges clamped), so the CPU draws what a GPU does.
struct SharpTap {
    int a = 0, b = 0, w = 0;
};
std::vector<SharpTap> SharpTaps(int view, int source);

// Scales `src` (32-bit pixels 0x..RRGGBB, `src_pitch` pixels a row) into `dst`: xs.size() by
// ys.size() pixels, `dst_pitch` pixels a row, each 0xFFRRGGBB. The taps must lie inside `src`.
void SharpScale(const uint32_t* src, int src_pitch, const std::vector<SharpTap>& xs,
                const std::vector<SharpTap>& ys, uint32_t* dst, int dst_pitch);
// The same, a pixel at a time (SharpScale takes four at once where the processor can): the
// definition the faster form is checked against.
void SharpScaleBaseline(const uint32_t* src, int src_pitch, const std::vector<SharpTap>& xs,
                        const std::vector<SharpTap>& ys, uint32_t* dst, int dst_pitch);

// The window size for `scale` (0: the largest multiple of 320x240 within most of the desktop).
void InitialWindowSize(int scale, int desktop_w, int desktop_h, int& w, int& h);

// Room kept above a window for its title bar (the window manager's frame is not known before
// the window is there).
constexpr int kTitleBarRoom = 48;

// Where a window of `scale` goes on a desktop whose usable area (without panels) is `usable`:
// its size (a multiple of 320x240: `scale`, or the largest that the area holds with room for
// the title bar; 0: InitialWindowSize's default within the area), and its top left, centred in
// the area but never so high that the title bar would leave it.
struct WindowPlace {
    int x = 0, y = 0, w = 0, h = 0;
    int scale = 0;         // the multiple taken
    bool limited = false;  // `scale` was more than the area holds
};
WindowPlace PlaceWindow(int scale, const ViewRect& usable);

// A window's size as the nearest multiple of 320x240 that it holds, 1 to 16 (for the settings).
int ScaleOfWindow(int w, int h);

}  // namespace zb
