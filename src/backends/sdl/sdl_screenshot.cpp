#include "backends/sdl/sdl_screenshot.h"

#include <png.h>

#include <cstdio>
#include <system_error>

#include "backends/headless/png_writer.h"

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

std::vector<uint8_t> PictureRgb(const Picture& pic, int& w, int& h) {
    std::vector<uint8_t> rgb;
    if (pic.kind == Picture::Kind::Graphics) {
        w = 320;
        h = 200;
        rgb.resize(size_t(w) * h * 3);
        for (size_t i = 0; i < pic.pixels.size(); ++i) {
            const size_t c = size_t(pic.pixels[i]) * 3;
            for (int k = 0; k < 3; ++k) rgb[3 * i + k] = Dac6To8(pic.dac[c + k]);
        }
        return rgb;
    }
    if (pic.width <= 0 || pic.height <= 0 ||
        pic.rgb.size() != size_t(pic.width) * size_t(pic.height) * 3) {
        w = h = 0;
        return rgb;
    }
    w = pic.width;
    h = pic.height;
    return pic.rgb;
}

bool WriteScaledPng(const Picture& pic, int w, int h, const std::string& path) {
    int sw = 0, sh = 0;
    const std::vector<uint8_t> src = PictureRgb(pic, sw, sh);
    if (sw == 0 || w <= 0 || h <= 0) {
        std::fprintf(stderr, "zembrola: no picture to write to %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> out(size_t(w) * h * 3);
    std::vector<size_t> col(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) col[size_t(x)] = size_t((2 * int64_t(x) + 1) * sw / (2 * w));
    for (int y = 0; y < h; ++y) {
        const size_t sy = size_t((2 * int64_t(y) + 1) * sh / (2 * h));
        const uint8_t* in = &src[sy * size_t(sw) * 3];
        uint8_t* o = &out[size_t(y) * size_t(w) * 3];
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = in + col[size_t(x)] * 3;
            o[3 * x] = p[0];
            o[3 * x + 1] = p[1];
            o[3 * x + 2] = p[2];
        }
    }

    return WriteRgbPng(path, w, h, out.data());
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
        if (WritePicturePng(pic, files.raw.string()) &&
            WriteScaledPng(pic, kShotWide, kShotHigh, files.scaled.string())) {
            return files;
        }
        std::filesystem::remove(files.raw, ec);
        std::filesystem::remove(files.scaled, ec);
        return {};
    }
    std::fprintf(stderr, "zembrola: no free screenshot name in %s\n", dir.c_str());
    return {};
}

}  // namespace zb
