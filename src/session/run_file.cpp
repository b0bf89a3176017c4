#include "session/run_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zb {

namespace {
// Writes `text` to the open file `f` and closes it; 0 or the error number.
int WriteAndClose(std::FILE* f, std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    errno = 0;
    // A short write may show only at the flush; some C libraries' fclose does not report it.
    if (error == 0 && (std::fflush(f) != 0 || std::ferror(f))) error = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}
}  // namespace

std::string ReplaceFileWith(const std::string& path, std::string_view text) {
    // Something other than a file (a device, a pipe) is written as it is: a rename would put a
    // file in its place. A pipe nobody reads is a failure at once (ENXIO), not a wait for ever.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return std::strerror(errno);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::FILE* f = ::fdopen(fd, "wb");
        if (!f) {
            const int error = errno;
            ::close(fd);
            return std::strerror(error);
        }
        const int error = WriteAndClose(f, text);
        return error == 0 ? "" : std::strerror(error);
    }
    // Through a link, the file it leads to is replaced, and the link stays.
    std::string target = path;
    if (struct stat lst{}; ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        std::error_code ec;
        const auto resolved = std::filesystem::canonical(path, ec);
        if (!ec) target = resolved.string();
    }
    const std::string temp = target + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return std::strerror(errno);
    int error = WriteAndClose(f, text);
    if (error == 0 && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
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
