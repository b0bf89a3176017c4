// Helpers of the capture tests: a short deterministic show, and ffmpeg/ffprobe runs whose
// standard output is collected (argument vectors, no shell).
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.out = ReadText(out_file);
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
