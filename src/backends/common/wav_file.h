// A 16-bit stereo PCM WAV file written as it goes: the header is written at Open and its sizes
// are patched at Close. Every write is checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zb {

class WavFile {
  public:
    WavFile() = default;
    ~WavFile() { Close(); }
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Creates (or replaces) `path` for `rate` Hz; false when it cannot be written (reported as a
    // failed output, so the run ends with exit code 1).
    bool Open(const std::string& path, int rate);
    bool IsOpen() const { return file_ != nullptr; }
    // Appends `frames` stereo frames (2 x int16 each). A file that has reached the format's
    // 4 GiB limit takes no more.
    void Write(const int16_t* samples, size_t frames);
    // Patches the header and closes; false when any write failed (reported as a failed output).
    bool Close();

  private:
    void WriteHeader(uint32_t data_bytes);

    std::FILE* file_ = nullptr;
    std::string path_;
    int rate_ = 0;
    uint64_t data_bytes_ = 0;
    bool failed_ = false;
    int error_number_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace zb
