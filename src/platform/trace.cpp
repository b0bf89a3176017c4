#include "platform/trace.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/cmdline.h"
#include "platform/cp866.h"
#include "platform/machine.h"
#include "platform/picture.h"
#include "platform/program_exit.h"

// Header-only: the hash is compiled into this file, so every build (the web one too) has it.
#define XXH_INLINE_ALL
#include <xxhash.h>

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

void TraceRunStart(uint32_t clock_ms, std::optional<uint32_t> seed) {
    TraceEvent("clock", FormatClock(clock_ms));
    TraceEvent("seed", seed ? std::to_string(*seed) : "clock");
}

uint64_t PictureHash(const Picture& pic) {
    // XXH3-64 of a tag, the picture's header and its bytes, streamed without a copy.
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    if (pic.kind == Picture::Kind::Graphics) {
        const uint8_t tag = 'G';
        XXH3_64bits_update(&state, &tag, 1);
        XXH3_64bits_update(&state, pic.pixels.data(), pic.pixels.size());
        XXH3_64bits_update(&state, pic.dac.data(), pic.dac.size());
    } else {
        const uint8_t head[5] = {
            'T', static_cast<uint8_t>(pic.width), static_cast<uint8_t>(pic.width >> 8),
            static_cast<uint8_t>(pic.height), static_cast<uint8_t>(pic.height >> 8)};
        XXH3_64bits_update(&state, head, sizeof head);
        XXH3_64bits_update(&state, pic.rgb.data(), pic.rgb.size());
    }
    return XXH3_64bits_digest(&state);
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
