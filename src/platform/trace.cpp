#include "platform/trace.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/cp866.h"
#include "platform/machine.h"
#include "platform/picture.h"
#include "platform/program_exit.h"

namespace zb {

namespace {
// A failed write or close ends the trace: it is reported once and nothing more is written.
void TraceFailed(Machine& m, int error_number) {
    OutputFailedErrno(m.trace.path, error_number);
    std::fclose(m.trace.file);
    m.trace.file = nullptr;
}
}  // namespace

bool OpenTrace(const std::string& path, std::string& error) {
    Machine& m = pc();
    m.trace.file = std::fopen(path.c_str(), "w");
    m.trace.path = path;
    if (!m.trace.file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void CloseTrace() {
    Machine& m = pc();
    if (!m.trace.file) return;
    errno = 0;
    const bool flushed = std::fflush(m.trace.file) == 0 && !std::ferror(m.trace.file);
    const int flush_errno = errno;
    errno = 0;
    const bool closed = std::fclose(m.trace.file) == 0;
    m.trace.file = nullptr;
    if (!flushed || !closed) {
        const int e = !flushed ? flush_errno : errno;
        OutputFailedErrno(m.trace.path, e != 0 ? e : EIO);
    }
}

void TraceEvent(std::string_view event, std::string_view argument) {
    Machine& m = pc();
    if (!m.trace.file) return;
    std::string line = std::to_string(m.retraces);
    line += ' ';
    line += event;
    if (!argument.empty()) {
        line += ' ';
        line += argument;
    }
    line += '\n';
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), m.trace.file) != line.size()) {
        TraceFailed(m, errno != 0 ? errno : EIO);
    }
}

namespace {

// Four independent multiply-rotate lanes over little-endian 64-bit words, folded and mixed at
// the end: about a byte a cycle less than FNV's one multiply per byte.
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;

constexpr uint64_t Rotl(uint64_t v, int r) {
    return (v << r) | (v >> (64 - r));
}

uint64_t LoadLe64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t s = 0;
        for (int i = 0; i < 8; ++i) s |= ((v >> (8 * i)) & 0xFF) << (56 - 8 * i);
        v = s;
    }
    return v;
}

struct Hasher {
    uint64_t lane[4] = {kP1, kP2, kP3, kP1 ^ kP2};
    uint64_t length = 0;

    void Add(const uint8_t* p, size_t n) {
        length += n;
        size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            for (int k = 0; k < 4; ++k) {
                lane[k] = Rotl(lane[k] + LoadLe64(p + i + 8 * k) * kP2, 31) * kP1;
            }
        }
        uint8_t tail[32] = {};
        if (i < n) {
            std::memcpy(tail, p + i, n - i);
            for (int k = 0; k < 4; ++k)
                lane[k] = Rotl(lane[k] + LoadLe64(tail + 8 * k) * kP2, 31) * kP1;
        }
    }
    uint64_t Final() const {
        uint64_t h = length * kP3;
        for (int k = 0; k < 4; ++k) h = Rotl(h ^ (lane[k] * kP2), 27) * kP1 + kP3;
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        h *= kP3;
        h ^= h >> 32;
        return h;
    }
};

}  // namespace

uint64_t PictureHash(const Picture& pic) {
    Hasher h;
    if (pic.kind == Picture::Kind::Graphics) {
        const uint8_t tag = 'G';
        h.Add(&tag, 1);
        h.Add(pic.pixels.data(), pic.pixels.size());
        h.Add(pic.dac.data(), pic.dac.size());
    } else {
        const uint8_t head[5] = {
            'T', static_cast<uint8_t>(pic.width), static_cast<uint8_t>(pic.width >> 8),
            static_cast<uint8_t>(pic.height), static_cast<uint8_t>(pic.height >> 8)};
        h.Add(head, sizeof head);
        h.Add(pic.rgb.data(), pic.rgb.size());
    }
    return h.Final();
}

void TraceFrame(const Picture& pic) {
    Machine& m = pc();
    if (!m.trace.file || !m.trace.frames) return;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(PictureHash(pic)));
    TraceEvent("frame", hex);
}

void TraceTextRows() {
    Machine& m = pc();
    if (!m.trace.file) return;
    for (int r = 0; r < m.vga.text_rows; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) row += static_cast<char>(m.vga.text[2 * (r * 80 + c)]);
        std::string text = Cp866ToUtf8(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) TraceEvent("text-row", std::to_string(r + 1) + " " + text);
    }
}

}  // namespace zb
