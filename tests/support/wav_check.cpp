#include "support/wav_check.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace zb::test {

std::string WavFault(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot be read";
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), {}};
    if (b.size() < 44) return "shorter than a header: " + std::to_string(b.size()) + " bytes";
    auto le32 = [&](size_t at) {
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
    };
    auto le16 = [&](size_t at) { return uint32_t(b[at] | (b[at + 1] << 8)); };
    if (std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " ||
        std::string(b.begin() + 36, b.begin() + 40) != "data") {
        return "no RIFF/WAVE/fmt/data layout";
    }
    if (le16(20) != 1 || le16(22) != 2 || le16(34) != 16 || le16(32) != 4 ||
        le32(28) != le32(24) * 4 || le32(24) == 0) {
        return "not 16-bit stereo PCM";
    }
    const uint64_t size = b.size();
    if (le32(40) != size - 44 || le32(4) != size - 8) {
        return "sizes " + std::to_string(le32(4)) + "/" + std::to_string(le32(40)) +
               " in a file of " + std::to_string(size) + " bytes";
    }
    return {};
}

}  // namespace zb::test
