// Whether a WAV file written by the program is valid as it stands: 16-bit stereo PCM whose
// RIFF and data sizes agree with the file's length.
#pragma once
#include <filesystem>
#include <string>

namespace zb::test {

// "" when valid, else what is wrong.
std::string WavFault(const std::filesystem::path& path);

}  // namespace zb::test
