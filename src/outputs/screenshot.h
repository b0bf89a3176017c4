// Screenshots of the window (F12): the frame on screen as the emulated adapter made it (the
// same file a frame dump gives) and a 4:3 copy in which every source pixel is the same block of
// whole pixels.
#pragma once
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/picture.h"

namespace zb {

// `pic` scaled to w x h (nearest neighbour, sampled at pixel centres) as an RGB PNG, with a
// pixel-aspect tag when both aspect values are positive; false (with "zembrola: cannot write
// PATH: REASON" on standard error) when it cannot be written.
bool WriteScaledPng(const Picture& pic, int w, int h, const std::string& path, int aspect_x = 0,
                    int aspect_y = 0);
// The same, with `error` set (why) instead of a message when it fails.
bool WriteScaledPng(const Picture& pic, int w, int h, const std::string& path, std::string& error,
                    int aspect_x = 0, int aspect_y = 0);

struct ScreenshotFiles {
    std::filesystem::path raw, scaled;
    std::string error;  // when they could not be written: "cannot write FILE: REASON"
};

// "zembrola-YYYYMMDD-HHMMSS-N.png" and "...-N-4x3.png" in `dir` for local time `when`.
ScreenshotFiles ScreenshotNames(const std::filesystem::path& dir, const std::tm& when, int n);

// Writes both files of a screenshot taken at `when` into `dir`, under the first N (from 1)
// whose two names are free; an existing file is never overwritten. Returns the files written,
// or empty paths and why it failed (the first file that could not be made or written and the
// system's reason, or "no free screenshot name in DIR"); nothing is printed.
ScreenshotFiles SaveScreenshot(const Picture& pic, const std::filesystem::path& dir,
                               const std::tm& when);

}  // namespace zb
