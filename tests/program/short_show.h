// Helpers of the golden and recording runs: a short deterministic show, and reading ffprobe's
// answers.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace zb::test {

// Keys that end every scene (and every part of the dot cloud) after about 30 retraces: the
// whole show, every scene briefly, in under 700 retraces.
inline std::string ShortShowKeys() {
    std::string keys = "5,x,x,x";
    for (int n = 30; n <= 660; n += 30) keys += ",@" + std::to_string(n) + ":x";
    return keys;
}

// The value of `key=` in ffprobe's "key=value" lines, or "".
inline std::string ProbeValue(const std::string& text, const std::string& key) {
    const std::string k = key + "=";
    size_t pos = 0;
    while ((pos = text.find(k, pos)) != std::string::npos) {
        if (pos == 0 || text[pos - 1] == '\n') {
            const size_t end = text.find('\n', pos);
            return text.substr(pos + k.size(),
                               end == std::string::npos ? std::string::npos : end - pos - k.size());
        }
        pos += k.size();
    }
    return {};
}

}  // namespace zb::test
