#include "support/sparse_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "support/run_program.h"

namespace zb::test {

bool WriteSparseFile(const std::filesystem::path& path, const std::vector<uint8_t>& head,
                     uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    ok = ok && ::ftruncate(fd, static_cast<off_t>(std::max<uint64_t>(size, head.size()))) == 0;
    return ::close(fd) == 0 && ok;
}

ScratchDir::ScratchDir(const std::string& tag) : path_(TempDir(tag)) {}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace zb::test
