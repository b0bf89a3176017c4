#include "backends/common/wav_file.h"

#include <cerrno>

#include "platform/program_exit.h"

namespace zb {

namespace {

constexpr uint32_t kHeaderBytes = 44;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

}  // namespace

bool WavFile::Open(const std::string& path, int rate) {
    Close();
    if (rate <= 0) return false;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        OutputFailedErrno(path, errno);
        return false;
    }
    path_ = path;
    rate_ = rate;
    data_bytes_ = 0;
    failed_ = false;
    WriteHeader(0);
    return !failed_;
}

void WavFile::Write(const int16_t* samples, size_t frames) {
    if (!file_ || frames == 0) return;
    bytes_.resize(4 * frames);
    for (size_t i = 0; i < 2 * frames; ++i)
        Put16(&bytes_[2 * i], static_cast<uint16_t>(samples[i]));
    // WAV sizes are 32-bit: stop writing before they would overflow.
    if (data_bytes_ + bytes_.size() > 0xFFFFFFFFull - kHeaderBytes) return;
    if (!failed_ && std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
        failed_ = true;
        error_number_ = errno != 0 ? errno : EIO;
    }
    data_bytes_ += bytes_.size();
}

bool WavFile::Close() {
    if (!file_) return true;
    WriteHeader(static_cast<uint32_t>(data_bytes_));
    if (std::fclose(file_) != 0 && !failed_) {
        failed_ = true;
        error_number_ = errno != 0 ? errno : EIO;
    }
    file_ = nullptr;
    // Reported here, on the thread that closes the file, not from the audio thread that writes.
    if (failed_) OutputFailedErrno(path_, error_number_ != 0 ? error_number_ : EIO);
    return !failed_;
}

void WavFile::WriteHeader(uint32_t data_bytes) {
    uint8_t h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                               'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   2,   0};
    Put32(h + 4, kHeaderBytes - 8 + data_bytes);
    Put32(h + 24, static_cast<uint32_t>(rate_));
    Put32(h + 28, static_cast<uint32_t>(rate_) * 4);
    Put16(h + 32, 4);
    Put16(h + 34, 16);
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    Put32(h + 40, data_bytes);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
        std::fseek(file_, 0, SEEK_END) != 0) {
        if (!failed_) error_number_ = errno != 0 ? errno : EIO;
        failed_ = true;
    }
}

}  // namespace zb
