#include "platform/trace.h"
#include "platform/printable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "os/os.h"
#include "platform/cp866.h"
#include "platform/frame_hash.h"
#include "platform/machine.h"
#include "platform/picture.h"
#include "platform/program_exit.h"
#include "platform/vga.h"

// Header-only: the hash is compiled into this file, so every build (the web one too) has it.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/frame_hash_stream.h"

namespace zb {

namespace {
// A failed write or close ends the trace: it is reported once and nothing more is written.
void TraceFailed(Trace& t, int error_number) {
    OutputFailedErrno(t.path, error_number);
    std::fclose(t.file);
    t.file = nullptr;
}

void WriteLine(Trace& t, const char* line, size_t size) {
    errno = 0;
    if (std::fwrite(line, 1, size, t.file) != size) TraceFailed(t, errno != 0 ? errno : EIO);
}

// The machine's trace when it has one that is open.
Trace* OpenTraceOf(Machine& m) {
    return m.trace && m.trace->file ? m.trace : nullptr;
}
}  // namespace

bool OpenTrace(Trace& t, const std::string& path, std::string& error) {
    // Binary: the trace's lines end in LF on every system, as the frame hashes expect.
    t.file = os::OpenStream(path, "wb");
    t.path = path;
    if (!t.file) {
        error = "cannot write " + Printable(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void CloseTrace(Trace& t) {
    if (!t.file) return;
    errno = 0;
    const bool flushed = std::fflush(t.file) == 0 && !std::ferror(t.file);
    const int flush_errno = errno;
    errno = 0;
    const bool closed = std::fclose(t.file) == 0;
    t.file = nullptr;
    if (!flushed || !closed) {
        const int e = !flushed ? flush_errno : errno;
        OutputFailedErrno(t.path, e != 0 ? e : EIO);
    }
}

void TraceEvent(std::string_view event, std::string_view argument) {
    Machine& m = pc();
    Trace* t = OpenTraceOf(m);
    if (!t) return;
    std::string line = std::to_string(m.retraces);
    line += ' ';
    line += event;
    if (!argument.empty()) {
        line += ' ';
        line += argument;
    }
    line += '\n';
    WriteLine(*t, line.data(), line.size());
}

uint64_t Xxh3OfPartsBaseline(const HashPart* parts, int count) {
    return StreamXxh3OfParts(parts, count);
}

uint64_t Xxh3OfParts(const HashPart* parts, int count) {
    if (HasXxh3Avx512()) return Xxh3OfPartsAvx512(parts, count);
    if (HasXxh3Avx2()) return Xxh3OfPartsAvx2(parts, count);
    return Xxh3OfPartsBaseline(parts, count);
}

namespace {
// Goes first into the hash, where a text picture has 'T', so the two kinds never feed in the same
// bytes.
constexpr uint8_t kGraphicsTag = 'G';

uint64_t GraphicsHash(const uint8_t* pixels, const std::array<uint8_t, 768>& dac) {
    const HashPart parts[3] = {{&kGraphicsTag, 1}, {pixels, 64000}, {dac.data(), dac.size()}};
    return Xxh3OfParts(parts, 3);
}

// The line TraceEvent("frame", 16 hex digits) writes, put together in place: written for
// every frame, the general path's strings and printf took an eighth of the hash's time.
void TraceHash(uint64_t hash) {
    Machine& m = pc();
    Trace* t = OpenTraceOf(m);
    if (!t) return;
    static constexpr char kFrame[] = " frame ";
    char line[std::numeric_limits<uint64_t>::digits10 + 1 + sizeof kFrame + 16 + 1];
    char* p = std::to_chars(line, line + sizeof line, m.retraces).ptr;
    p = std::copy_n(kFrame, sizeof kFrame - 1, p);
    for (int shift = 60; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[(hash >> shift) & 15];
    *p++ = '\n';
    WriteLine(*t, line, size_t(p - line));
}
}  // namespace

uint64_t PictureHash(const Picture& pic) {
    // XXH3-64 of a tag, the picture's header and its bytes, streamed without a copy.
    if (pic.kind == Picture::Kind::Graphics) return GraphicsHash(pic.pixels.data(), pic.dac);
    // The size is part of the hash, so equal bytes in another shape hash differently. It is split
    // low byte first by hand to be independent of the host's byte order: 720 gives D0h 02h, 400
    // gives 90h 01h.
    const uint8_t head[5] = {'T', static_cast<uint8_t>(pic.width),
                             static_cast<uint8_t>(pic.width >> 8), static_cast<uint8_t>(pic.height),
                             static_cast<uint8_t>(pic.height >> 8)};
    const HashPart parts[2] = {{head, sizeof head}, {pic.rgb.data(), pic.rgb.size()}};
    return Xxh3OfParts(parts, 2);
}

void TraceFrame(const Picture& pic) {
    const Trace* t = OpenTraceOf(pc());
    if (!t || !t->frames) return;
    TraceHash(PictureHash(pic));
}

void TraceFrameHash(uint64_t hash) {
    const Trace* t = OpenTraceOf(pc());
    if (!t || !t->frames) return;
    TraceHash(hash);
}

void TraceDisplayFrameHash(uint64_t hash, uint64_t after_retrace, uint64_t k) {
    const Trace* t = OpenTraceOf(pc());
    if (!t || !t->frames) return;
    char hex[17];
    for (int i = 0; i < 16; ++i) hex[i] = "0123456789abcdef"[(hash >> (60 - 4 * i)) & 15];
    hex[16] = 0;
    TraceEvent("display", std::to_string(after_retrace) + "+" + std::to_string(k) + " " + hex);
}

uint64_t ShownFrameHash(const Vga& vga, uint64_t frame_number) {
    if (ShownAsStored(vga)) return GraphicsHash(vga.graphics.get(), vga.dac.rgb);
    Picture pic;
    ComposePicture(vga, frame_number, pic);
    return PictureHash(pic);
}

void TraceShownFrame(const Vga& vga, uint64_t frame_number) {
    const Trace* t = OpenTraceOf(pc());
    if (!t || !t->frames) return;
    TraceHash(ShownFrameHash(vga, frame_number));
}

void TraceTextRows() {
    Machine& m = pc();
    if (!OpenTraceOf(m)) return;
    for (int r = 0; r < m.vga.text_rows; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) row += static_cast<char>(m.vga.text[2 * (r * 80 + c)]);
        std::string text = Cp866ToUtf8(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) TraceEvent("text-row", std::to_string(r + 1) + " " + text);
    }
}

}  // namespace zb
