/*
 * Builds the generated pack once and turns its PCX and BMP files back into pixels and palettes for
 * the tests. The pictures are made on first use and feed the pack, and both stay in function-local
 * statics, so later calls return references to the same data. The decoders work from the raw bytes
 * alone, return false for a header they do not expect, and give the top row first.
 */
#include "pack_files.h"

namespace zb::test {

const packgen::PackPictures& Pictures() {
    static const packgen::PackPictures pics = packgen::MakePackPictures();
    return pics;
}

const std::map<std::string, std::vector<uint8_t>>& PackByPath() {
    static const std::map<std::string, std::vector<uint8_t>> files = [] {
        std::map<std::string, std::vector<uint8_t>> m;
        for (auto& e : packgen::MakePack(Pictures())) m[e.path] = e.data;
        return m;
    }();
    return files;
}

bool DecodePcx(const std::vector<uint8_t>& f, Decoded& out) {
    // The size test must come first, as it guards the fixed offsets read after it: 128 header
    // bytes plus a marker and 768 palette bytes.
    if (f.size() < 128 + 769 || f[0] != 10 || f[1] != 5 || f[3] != 8 || f[65] != 1) return false;
    if (f[f.size() - 769] != 12) return false;
    out.w = Le16(f, 8) - Le16(f, 4) + 1;
    out.h = Le16(f, 10) - Le16(f, 6) + 1;
    const int bpl = Le16(f, 66);
    if (bpl != out.w) return false;
    const size_t end = f.size() - 769;
    size_t pos = 128;
    for (int y = 0; y < out.h; ++y) {
        int n = 0;
        while (n < bpl) {
            if (pos >= end) return false;
            int count = 1;
            uint8_t v = f[pos++];
            // The low six bits hold the run length, so C3 05 stands for three pixels of value 5.
            if (v >= 0xC0) {
                count = v & 0x3F;
                if (pos >= end) return false;
                v = f[pos++];
            }
            if (n + count > bpl) out.lines_separate = false;
            for (int k = 0; k < count; ++k) out.px.push_back(v);
            n += count;
        }
    }
    if (pos != end) return false;
    std::copy(f.end() - 768, f.end(), out.pal8.begin());
    out.px.resize(static_cast<size_t>(out.w) * out.h);
    return true;
}

bool DecodeBmp(const std::vector<uint8_t>& f, Decoded& out) {
    if (f.size() < 1078 || f[0] != 'B' || f[1] != 'M') return false;
    if (Le32(f, 2) != f.size() || Le32(f, 10) != 1078 || Le32(f, 14) != 40) return false;
    if (Le16(f, 26) != 1 || Le16(f, 28) != 8 || Le32(f, 30) != 0) return false;
    out.w = static_cast<int>(Le32(f, 18));
    out.h = static_cast<int>(Le32(f, 22));
    // Stored rows are padded to a multiple of four bytes: a width of 181 takes 184.
    const size_t stride = (static_cast<size_t>(out.w) + 3) & ~size_t{3};
    if (out.w <= 0 || out.h <= 0 || 1078 + stride * out.h != f.size()) return false;
    if (Le32(f, 34) != stride * out.h) return false;
    for (int i = 0; i < 256; ++i) {
        out.pal8[3 * i] = f[54 + 4 * i + 2];
        out.pal8[3 * i + 1] = f[54 + 4 * i + 1];
        out.pal8[3 * i + 2] = f[54 + 4 * i];
    }
    out.px.resize(static_cast<size_t>(out.w) * out.h);
    for (int y = 0; y < out.h; ++y) {
        // Rows are stored bottom first, so with height 200 row 0 is read from stored row 199.
        const size_t row = 1078 + stride * (out.h - 1 - y);
        std::copy_n(f.begin() + static_cast<long>(row), out.w,
                    out.px.begin() + static_cast<long>(y) * out.w);
    }
    return true;
}

}  // namespace zb::test
