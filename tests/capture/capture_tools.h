// Helpers of the capture tests: a short deterministic show, and ffmpeg/ffprobe runs whose
// standard output is collected (argument vectors, no shell).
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

// Runs a tool found through PATH; its standard output, or nullopt-like empty with ok=false.
struct ToolResult {
    bool ok = false;
    std::string out;
};
inline ToolResult RunTool(std::vector<std::string> args, const std::filesystem::path& out_file) {
    ToolResult r;
    const auto err_file = out_file.string() + ".err";
    r.ok = SpawnAndWait(std::move(args), out_file, err_file, true) == 0;
    r.out = ReadText(out_file);
    std::filesystem::remove(err_file);
    return r;
}

inline bool HaveTool(const char* name) {
    const auto dir = std::filesystem::temp_directory_path();
    return RunTool({name, "-version"}, dir / ("zembrola-probe-" + std::to_string(::getpid()))).ok;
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
