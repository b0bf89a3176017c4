#include "session/start_point.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "platform/printable.h"
#include "session/keyscript.h"

namespace zb {

namespace {

constexpr std::array<std::string_view, 11> kScenes = {
    "SoundSetup",      "TitleScreen",   "DotCloudScene",  "LogoScene",
    "TypewriterPanel", "FireDotsScene", "GreetingsScene", "WobbleScene",
    "RotozoomScene",   "EndScene",      "ShutDown",
};

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::span<const std::string_view> StartPoint::SceneNames() {
    return kScenes;
}

StartPoint StartPoint::AtRetrace(uint64_t retrace) {
    StartPoint p;
    p.reached_ = retrace == 0;
    p.retrace_ = retrace;
    return p;
}

StartPoint StartPoint::AtNextScene() {
    StartPoint p;
    p.reached_ = false;
    p.any_scene_ = true;
    return p;
}

std::optional<StartPoint> StartPoint::Parse(std::string_view text, std::string& error) {
    StartPoint p;
    p.reached_ = false;
    if (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        uint64_t n = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, n);
        if (ec != std::errc{} || ptr != end || n == 0) {
            error = "bad --start-at (a retrace number from 1, or a scene name): ";
            error.append(Printable(text));
            return std::nullopt;
        }
        p.retrace_ = n;
        return p;
    }
    for (std::string_view name : kScenes) {
        if (SameName(text, name)) {
            p.scene_ = name;
            return p;
        }
    }
    error = "bad --start-at (a retrace number from 1, or one of";
    for (std::string_view name : kScenes) error.append(" ").append(name);
    error.append("): ").append(Printable(text));
    return std::nullopt;
}

bool StartPoint::RetraceBegins(uint64_t retrace) {
    if (reached_) return false;
    reached_ = scene_.empty() && !any_scene_ ? retrace == retrace_ : scene_begun_;
    return reached_;
}

void StartPoint::SceneChanged(std::string_view name, bool begins) {
    if (begins && !reached_ && (any_scene_ || name == scene_)) scene_begun_ = true;
}

uint16_t StartPoint::NextDefaultKey() {
    std::string_view keys = kDefaultKeys;
    for (size_t i = 0; i < defaults_given_ && !keys.empty(); ++i) {
        const size_t comma = keys.find(',');
        keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    }
    ++defaults_given_;
    const std::string_view key =
        keys.empty() ? std::string_view("1") : keys.substr(0, keys.find(','));
    return ParseKeyName(key).value_or(0);
}

bool StartPoint::ReportIfUnreached() {
    if (reached_) return false;
    if (!reported_) {
        std::fputs("zembrola: the show ended before the start point\n", stderr);
        std::fflush(stderr);
        reported_ = true;
    }
    return true;
}

}  // namespace zb
