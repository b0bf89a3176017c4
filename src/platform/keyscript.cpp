#include "platform/keyscript.h"

#include <charconv>

#include "platform/keyboard.h"

namespace zb {

std::optional<uint16_t> ParseKeyName(std::string_view name) {
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        return KeyWordForChar(name[0]);
    }
    static const std::pair<std::string_view, uint16_t> kNames[] = {
        {"esc", 0x011B},       {"enter", 0x1C0D}, {"space", 0x3920}, {"tab", 0x0F09},
        {"backspace", 0x0E08}, {"up", 0x4800},    {"down", 0x5000},  {"left", 0x4B00},
        {"right", 0x4D00},     {"f1", 0x3B00},    {"f2", 0x3C00},    {"f3", 0x3D00},
        {"f4", 0x3E00},        {"f5", 0x3F00},    {"f6", 0x4000},    {"f7", 0x4100},
        {"f8", 0x4200},        {"f9", 0x4300},    {"f10", 0x4400},   {"f11", 0x8500},
        {"f12", 0x8600},
    };
    for (const auto& [n, word] : kNames) {
        if (n == name) return word;
    }
    return std::nullopt;
}

std::optional<KeyScript> ParseKeyScript(std::string_view list, std::string& error) {
    KeyScript script;
    size_t pos = 0;
    while (pos <= list.size() && !list.empty()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        std::string_view item = list.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) {
            error = "empty key in --keys";
            return std::nullopt;
        }
        std::optional<uint64_t> at;
        if (item.size() > 1 && item[0] == '@') {
            const size_t colon = item.find(':');
            if (colon == std::string_view::npos) {
                error = "expected @N:K in --keys: " + std::string(item);
                return std::nullopt;
            }
            uint64_t n = 0;
            auto [p, ec] = std::from_chars(item.data() + 1, item.data() + colon, n);
            if (ec != std::errc{} || p != item.data() + colon || n == 0) {
                error = "bad retrace number in --keys: " + std::string(item);
                return std::nullopt;
            }
            at = n;
            item = item.substr(colon + 1);
        }
        auto word = ParseKeyName(item);
        if (!word) {
            error = "unknown key in --keys: " + std::string(item);
            return std::nullopt;
        }
        if (at) {
            script.timed.emplace(*at, *word);
        } else {
            script.initial.push_back(*word);
        }
        if (comma == list.size()) break;
    }
    return script;
}

bool ParseFrameRanges(std::string_view list, std::vector<std::pair<uint64_t, uint64_t>>& out) {
    if (list.empty()) return false;
    size_t pos = 0;
    for (;;) {
        size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view item = list.substr(pos, comma - pos);
        const char* s = item.data();
        const char* e = s + item.size();
        const size_t dash = item.find('-');
        uint64_t a = 0, b = 0;
        if (dash == std::string_view::npos) {
            const auto r = std::from_chars(s, e, a);
            if (item.empty() || r.ec != std::errc{} || r.ptr != e) return false;
            b = a;
        } else {
            const auto r1 = std::from_chars(s, s + dash, a);
            const auto r2 = std::from_chars(s + dash + 1, e, b);
            if (r1.ec != std::errc{} || r1.ptr != s + dash || r2.ec != std::errc{} || r2.ptr != e ||
                b < a) {
                return false;
            }
        }
        out.emplace_back(a, b);
        if (comma == list.size()) return true;
        pos = comma + 1;  // a comma is always followed by another item
    }
}

}  // namespace zb
