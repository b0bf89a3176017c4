#include "session/run_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zb {

std::string ReplaceFileWith(const std::string& path, std::string_view text) {
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return std::strerror(errno);
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    errno = 0;
    // A short write may show only at the flush; some C libraries' fclose does not report it.
    if (error == 0 && (std::fflush(f) != 0 || std::ferror(f))) error = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return "";
    std::remove(temp.c_str());
    return std::strerror(error);
}

std::string WriteSavedRun(const std::string& path, const SavedRun& run, std::string_view version) {
    const std::string text = FormatSavedRun(run, version);
    if (text.size() > kMaxSavedRunFile) {
        return "the run's keys pass the 16 MiB a saved run may hold";
    }
    return ReplaceFileWith(path, text);
}

}  // namespace zb
