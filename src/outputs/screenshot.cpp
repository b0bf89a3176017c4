#include "outputs/screenshot.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "backends/common/picture_scaler.h"
#include "backends/png/png_writer.h"
#include "platform/printable.h"

namespace zb {

namespace {

// Tries up to this many numbers for one second's screenshots.
constexpr int kMaxShotsPerName = 1000;

// Creates `path` only if it does not exist yet (keeps the name for the writer).
bool Reserve(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "wx");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

ShotLayout ShotLayoutFor(const Picture& pic) {
    if (pic.kind == Picture::Kind::Graphics) return {1600, 1200, 0, 0};
    // 3x4 blocks of any text screen; 720x400 gives 2160x1600, 4:3 with pixels 80:81.
    const int w = 3 * pic.width, h = 4 * pic.height;
    if (pic.width == 720 && pic.height == 400) return {w, h, 80, 81};
    return {w, h, 0, 0};
}

bool WriteScaledPng(const Picture& pic, int w, int h, const std::string& path, int aspect_x,
                    int aspect_y) {
    if (!HasWholeImage(pic) || w <= 0 || h <= 0) {
        std::fprintf(stderr, "zembrola: no picture to write to %s\n", Printable(path).c_str());
        return false;
    }
    const PictureScaler scaler(w, h);
    std::vector<uint8_t> out(scaler.FrameBytes());
    scaler.Scale(pic, out.data());
    return WriteRgbPng(path, w, h, out.data(), aspect_x, aspect_y);
}

ScreenshotFiles ScreenshotNames(const std::filesystem::path& dir, const std::tm& when, int n) {
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when) == 0) stamp[0] = '\0';
    const std::string base = std::string("zembrola-") + stamp + "-" + std::to_string(n);
    return {dir / (base + ".png"), dir / (base + "-4x3.png")};
}

ScreenshotFiles SaveScreenshot(const Picture& pic, const std::filesystem::path& dir,
                               const std::tm& when) {
    for (int n = 1; n <= kMaxShotsPerName; ++n) {
        ScreenshotFiles files = ScreenshotNames(dir, when, n);
        std::error_code ec;
        if (std::filesystem::exists(files.raw, ec) || std::filesystem::exists(files.scaled, ec)) {
            continue;
        }
        if (!Reserve(files.raw)) continue;
        if (!Reserve(files.scaled)) {
            std::filesystem::remove(files.raw, ec);
            continue;
        }
        const ShotLayout shot = ShotLayoutFor(pic);
        if (WritePicturePng(pic, files.raw.string()) &&
            WriteScaledPng(pic, shot.w, shot.h, files.scaled.string(), shot.aspect_x,
                           shot.aspect_y)) {
            return files;
        }
        std::filesystem::remove(files.raw, ec);
        std::filesystem::remove(files.scaled, ec);
        return {};
    }
    std::fprintf(stderr, "zembrola: no free screenshot name in %s\n",
                 Printable(dir.string()).c_str());
    return {};
}

}  // namespace zb
