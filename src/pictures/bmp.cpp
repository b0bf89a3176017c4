#include "pictures/bmp.h"

#include <algorithm>
#include <array>

#include "display/frame.h"
#include "display/palette.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/work.h"
#include "runtime/show_state.h"
#include "runtime/state_reset.h"

namespace zb {

BmpState gBmp;

namespace {

const StateReset kReset([] { gBmp = BmpState{}; });

constexpr uint32_t kColourTableOffset = 54;
constexpr uint32_t kPixelOffset = 1078;
constexpr size_t kMaxNameChars = 255;
constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight = 200;

constexpr std::array<std::string_view, 4> kSpinner = {"Preloading...\\", "Preloading...-",
                                                      "Preloading.../", "Preloading...|"};

// A file read one byte per read. A failed read (end of file, or a file that never opened)
// keeps the previous value, and every read after it fails too.
class ByteReader {
  public:
    ByteReader(std::string_view name, uint32_t start) {
        uint16_t err = kDosOk;
        handle_ = DosOpen(name.substr(0, kMaxNameChars), err);
        ok_ = open_ = err == kDosOk;
        if (ok_) DosSeek(handle_, start, 0, err);
    }
    ~ByteReader() {
        if (open_) DosClose(handle_);
    }
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    bool opened() const { return open_; }
    bool ok() const { return ok_; }

    // Reads one byte into `value`; false (value unchanged) when the read fails.
    bool Read(uint8_t& value) {
        if (!ok_) return false;
        uint16_t err = kDosOk;
        uint8_t b = 0;
        ok_ = DosRead(handle_, &b, 1, err) == 1 && err == kDosOk;
        if (ok_) value = b;
        return ok_;
    }

    // The effect of up to `count` one-byte reads into `dst`, made as one: the bytes the reads
    // that succeed would give; a shorter answer means the read after them failed.
    uint32_t ReadBlock(uint8_t* dst, uint32_t count) {
        if (!ok_) return 0;
        uint16_t err = kDosOk;
        const uint32_t got = DosRead(handle_, dst, count, err);
        ok_ = got == count && err == kDosOk;
        return err == kDosOk ? got : 0;
    }

    // The effect of `count` reads whose bytes are not looked at: only the last byte read
    // survives in `value`.
    void Skip(uint64_t count, uint8_t& value) {
        if (!ok_ || count == 0) return;
        uint16_t err = kDosOk;
        const uint32_t pos = DosSeek(handle_, 0, 1, err);
        const uint32_t size = DosFileSize(handle_, err);
        const uint64_t left = pos < size ? size - pos : 0;
        if (left == 0) {
            ok_ = false;
            return;
        }
        const uint64_t take = std::min(count, left);
        DosSeek(handle_, static_cast<int64_t>(pos + take - 1), 0, err);
        Read(value);
        // The reads this stands for take their time (the first failing one too).
        DosReadsSkipped(take - 1 + (take < count ? 1 : 0), take - 1);
        if (take < count) ok_ = false;
    }

  private:
    uint16_t handle_ = 0;
    bool open_ = false;
    bool ok_ = false;
};

// The rectangle the two drawing routines cover, with the 16-bit signed arithmetic of their
// loops: rows from Y + Height down to Y + 1 and columns from X to X + Width, each loop taken
// at least once. The loops stop at the ends of the 16-bit range instead of wrapping.
struct BmpRect {
    int32_t top_row;   // the first row drawn (the picture's bottom)
    int32_t last_row;  // the last row drawn
    int32_t first_col;
    int32_t last_col;

    BmpRect(int16_t x, int16_t y, int16_t width, int16_t height) {
        top_row = static_cast<int16_t>(y + height);
        last_row = std::min<int32_t>(top_row, static_cast<int16_t>(y + 1));
        first_col = x;
        last_col = std::max<int32_t>(x, static_cast<int16_t>(x + width));
    }
    uint64_t Rows() const { return static_cast<uint64_t>(top_row - last_row + 1); }
    uint64_t Columns() const { return static_cast<uint64_t>(last_col - first_col + 1); }
    // Columns that lie on the screen, as offsets into the row.
    int32_t VisibleFrom() const { return std::max<int32_t>(0, -first_col); }
    int32_t VisibleTo() const { return std::min<int32_t>(last_col, kScreenWidth - 1) - first_col; }
};

}  // namespace

void LoadBmpPalette(std::string_view file_name) {
    ByteReader file(file_name, kColourTableOffset);
    if (!file.opened()) {
        // Nothing to read the colours from: every entry becomes black.
        for (int i = 0; i < 256; ++i) SetColor(static_cast<uint8_t>(i), 0, 0, 0);
        return;
    }
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
    for (int i = 0; i < 256; ++i) {
        file.Read(blue);
        file.Read(green);
        file.Read(red);
        file.Read(reserved);
        SetColor(static_cast<uint8_t>(i), red >> 2, green >> 2, blue >> 2);
    }
}

namespace {
// ReadBmpPixels on the zero-cost machine, where no time passes between the reads and so no
// frame shows the text screen while they run: the bytes are read in blocks and only the last
// spinner text is written, at the place every one of them would be (which the cursor moves to
// when the screen has a third row; the caller checks). The buffer, the counter, the file, the
// text and the cursor end as the byte-by-byte loop leaves them.
void ReadBmpPixelsAtOnce(uint64_t total, ByteReader& file, Seg buffer) {
    uint8_t block[4096];
    uint64_t done = 0, good = 0;
    while (done < total && file.ok()) {
        const auto want = static_cast<uint32_t>(std::min<uint64_t>(total - done, sizeof block));
        const uint32_t got = file.ReadBlock(block, want);
        for (uint32_t i = 0; i < got; ++i) {
            if (buffer) buffer[static_cast<uint16_t>(gBmp.SharedCounter)] = block[i];
            gBmp.SharedCounter =
                static_cast<int32_t>(static_cast<uint32_t>(gBmp.SharedCounter) + 1);
        }
        done += got;
        good += got;
        if (got < want) {
            // The failed read counts and moves the cursor like the others, and writes nothing.
            gBmp.SharedCounter =
                static_cast<int32_t>(static_cast<uint32_t>(gBmp.SharedCounter) + 1);
            ++done;
        }
    }
    if (good > 0) {
        ConGotoXY(1, 3);
        ConWrite(kSpinner[(good - 1) & 3]);
    }
    if (done > good) ConGotoXY(1, 3);
    if (done < total) {
        ConGotoXY(1, 3);
        gBmp.SharedCounter = static_cast<int32_t>(static_cast<uint32_t>(gBmp.SharedCounter) +
                                                  static_cast<uint32_t>(total - done));
    }
}

// The preload loop over an opened file. It is a function of its own, kept out of line and
// holding nothing with a destructor: in the page's WebAssembly (exceptions by JavaScript) a call
// that may throw from a function with cleanups goes through a JavaScript wrapper, which for a
// read, a cursor move and a write per byte cost more than the rest of the scene.
[[gnu::noinline]] void ReadPixelsFrom(ByteReader& file, uint64_t total, Seg buffer) {
    unsigned spinner = 0;
    uint64_t done = 0;
    for (; done < total && file.ok(); ++done) {
        uint8_t value = 0;
        if (file.Read(value) && buffer) buffer[static_cast<uint16_t>(gBmp.SharedCounter)] = value;
        gBmp.SharedCounter = static_cast<int32_t>(static_cast<uint32_t>(gBmp.SharedCounter) + 1);
        ConGotoXY(1, 3);
        if (file.ok()) ConWrite(kSpinner[spinner]);
        spinner = (spinner + 1) & 3;
    }
    // Once a read has failed nothing is read or written any more; the rest only counts on
    // (and moves the cursor to the spinner's place).
    if (done < total) {
        ConGotoXY(1, 3);
        gBmp.SharedCounter = static_cast<int32_t>(static_cast<uint32_t>(gBmp.SharedCounter) +
                                                  static_cast<uint32_t>(total - done));
    }
}

}  // namespace

void ReadBmpPixels(uint16_t width, int16_t height, std::string_view file_name, Seg buffer) {
    gBmp.SharedCounter = 1;
    const uint64_t total = height > 0 ? uint64_t(height) * (uint64_t{width} + 1) : 0;
    ByteReader file(file_name, kPixelOffset);
    if (!WorkTakesTime() && ConRows() >= 3) {
        ReadBmpPixelsAtOnce(total, file, buffer);
        return;
    }
    ReadPixelsFrom(file, total, buffer);
}

void DrawBmpPixels(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t key, Seg buffer) {
    const BmpRect r(x, y, width, height);
    const uint64_t columns = r.Columns();
    gBmp.SharedCounter = 1;
    const int32_t from = r.VisibleFrom(), to = r.VisibleTo();
    if (buffer && gDisplay.DrawTarget && from <= to) {
        const int32_t top = std::min(r.top_row, kScreenHeight - 1);
        const int32_t bottom = std::max(r.last_row, 0);
        for (int32_t row = top; row >= bottom; --row) {
            // Position of the row's first byte: one full row per row drawn before it.
            const uint64_t row_start = 1 + uint64_t(r.top_row - row) * columns;
            for (int32_t c = from; c <= to; ++c) {
                const uint8_t value = buffer[static_cast<uint16_t>(row_start + uint64_t(c))];
                if (value != key) {
                    PutPixel(static_cast<int16_t>(r.first_col + c), static_cast<int16_t>(row),
                             value);
                }
            }
        }
        DidWork(Work::BmpPixel, uint64_t(top - bottom + 1) * uint64_t(to - from + 1));
    }
    gBmp.SharedCounter = static_cast<int32_t>(static_cast<uint32_t>(1 + r.Rows() * columns));
}

namespace {

// DrawBmpFile's rows from an opened file, out of line for the reason of ReadPixelsFrom.
[[gnu::noinline]] void DrawRowsFrom(ByteReader& file, const BmpRect& r, uint8_t key) {
    const uint64_t columns = r.Columns();
    const int32_t from = r.VisibleFrom(), to = r.VisibleTo();
    if (from > to) return;
    const int32_t top = std::min(r.top_row, kScreenHeight - 1);
    const int32_t bottom = std::max(r.last_row, 0);
    if (top < bottom) return;
    uint8_t value = 0;
    // Rows below the screen come first in the file; rows above it are never drawn.
    file.Skip(uint64_t(r.top_row - top) * columns, value);
    for (int32_t row = top; row >= bottom; --row) {
        file.Skip(uint64_t(from), value);
        for (int32_t c = from; c <= to; ++c) {
            file.Read(value);
            if (value != key && value != 0 && value != 14) {
                PutPixelAt(static_cast<int16_t>(r.first_col + c), static_cast<int16_t>(row), value,
                           gShow.BackBuffer);
            }
        }
        file.Skip(columns - 1 - uint64_t(to), value);
    }
    DidWork(Work::BmpPixel, uint64_t(top - bottom + 1) * uint64_t(to - from + 1));
}

}  // namespace

void DrawBmpFile(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t key,
                 std::string_view file_name) {
    ByteReader file(file_name, kPixelOffset);
    if (!file.opened() || !gShow.BackBuffer) return;
    DrawRowsFrom(file, BmpRect(x, y, width, height), key);
}

}  // namespace zb
