#include "session/keyscript.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/keyboard.h"
#include "platform/printable.h"

namespace zb {

namespace {

constexpr std::pair<std::string_view, uint16_t> kNames[] = {
    {"esc", 0x011B}, {"enter", 0x1C0D}, {"space", 0x3920}, {"tab", 0x0F09},   {"backspace", 0x0E08},
    {"up", 0x4800},  {"down", 0x5000},  {"left", 0x4B00},  {"right", 0x4D00}, {"f1", 0x3B00},
    {"f2", 0x3C00},  {"f3", 0x3D00},    {"f4", 0x3E00},    {"f5", 0x3F00},    {"f6", 0x4000},
    {"f7", 0x4100},  {"f8", 0x4200},    {"f9", 0x4300},    {"f10", 0x4400},   {"f11", 0x8500},
    {"f12", 0x8600},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A decimal number that fills `text` exactly.
bool ParseDecimal(std::string_view text, uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && text[0] != '-' && text[0] != '+' && ec == std::errc{} && p == end;
}

}  // namespace

std::optional<uint16_t> ParseKeyName(std::string_view name) {
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        return KeyWordForChar(name[0]);
    }
    if (name.size() == 5 && name[0] == '#') {
        unsigned word = 0;
        for (size_t i = 1; i < 5; ++i) {
            const int d = HexDigit(name[i]);
            if (d < 0) return std::nullopt;
            word = word << 4 | unsigned(d);
        }
        return static_cast<uint16_t>(word);
    }
    for (const auto& [n, word] : kNames) {
        if (n == name) return word;
    }
    return std::nullopt;
}

std::string KeyName(uint16_t word) {
    for (const auto& [n, w] : kNames) {
        if (w == word) return std::string(n);
    }
    const char c = static_cast<char>(word & 0xFF);
    // The comma separates the keys and a blank is "space": neither is written as itself.
    if (c > 0x20 && c <= 0x7E && c != ',' && KeyWordForChar(c) == word) return std::string(1, c);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%04X", unsigned{word});
    return hex;
}

std::optional<KeyScript> ParseKeyScript(std::string_view list, std::string& error) {
    KeyScript script;
    size_t pos = 0;
    while (pos <= list.size() && !list.empty()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        std::string_view item = list.substr(pos, comma - pos);
        const std::string whole(item);
        pos = comma + 1;
        if (item.empty()) {
            error = "empty key in --keys";
            return std::nullopt;
        }
        std::optional<LandedKey> at;
        if (item.size() > 1 && item[0] == '@') {
            const size_t colon = item.find(':');
            if (colon == std::string_view::npos) {
                error = "expected @N:K or @N+D:K in --keys: " + Printable(whole);
                return std::nullopt;
            }
            std::string_view when = item.substr(1, colon - 1);
            const size_t plus = when.find('+');
            LandedKey key;
            if (!ParseDecimal(when.substr(0, plus), key.retrace) ||
                (plus == std::string_view::npos && key.retrace == 0)) {
                error = "bad retrace number in --keys: " + Printable(whole);
                return std::nullopt;
            }
            if (plus != std::string_view::npos &&
                !ParseDecimal(when.substr(plus + 1), key.offset)) {
                error = "bad offset in --keys: " + Printable(whole);
                return std::nullopt;
            }
            at = key;
            item = item.substr(colon + 1);
        }
        auto word = ParseKeyName(item);
        if (!word) {
            error = "unknown key in --keys: " + Printable(item);
            return std::nullopt;
        }
        if (at) {
            at->word = *word;
            script.timed.push_back(*at);
        } else {
            script.initial.push_back(*word);
        }
        if (comma == list.size()) break;
    }
    std::stable_sort(
        script.timed.begin(), script.timed.end(), [](const LandedKey& a, const LandedKey& b) {
            return a.retrace != b.retrace ? a.retrace < b.retrace : a.offset < b.offset;
        });
    return script;
}

std::string FormatKeyScript(const KeyScript& script) {
    std::string out;
    for (const uint16_t word : script.initial) {
        if (!out.empty()) out += ',';
        out += KeyName(word);
    }
    for (const LandedKey& key : script.timed) {
        if (!out.empty()) out += ',';
        out += '@';
        out += std::to_string(key.retrace);
        if (key.offset != 0 || key.retrace == 0) {
            out += '+';
            out += std::to_string(key.offset);
        }
        out += ':';
        out += KeyName(key.word);
    }
    return out;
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
