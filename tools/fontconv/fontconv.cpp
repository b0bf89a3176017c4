// Build-time converter: turns Linux console fonts (PSF1 or PSF2, gzip-compressed or plain, with a
// Unicode table) into the glyph tables of the emulated video ROM, in code page 866 order.
//
//   fontconv --out FILE.cpp --font16 A.psf.gz [--font16 B.psf.gz ...] --font8 C.psf.gz [...]
//
// Each code 0..255 is mapped through its Unicode character (codes 0..31 as the graphic
// characters a VGA ROM shows) to the first font of the list that has a glyph for it. Codes 0,
// 32 and 255 are blank, as on the ROM. The output defines zb::Font8x16() and zb::Font8x8().
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp866.h"

namespace {

struct ConsoleFont {
    std::string path;
    int height = 0;
    int row_bytes = 0;
    int glyph_bytes = 0;
    std::vector<uint8_t> glyphs;
    std::map<char32_t, int> by_char;  // Unicode character -> glyph index
};

std::optional<std::vector<uint8_t>> ReadGzFile(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) {
        data.insert(data.end(), buf, buf + n);
        if (data.size() > (64u << 20)) break;  // no console font is this large
    }
    const bool ok = n == 0;
    gzclose(f);
    if (!ok) return std::nullopt;
    return data;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}

// Decodes one UTF-8 character at d[pos..end); advances pos. Returns false on a malformed byte.
bool NextUtf8(const std::vector<uint8_t>& d, size_t& pos, size_t end, char32_t& out) {
    const uint8_t b = d[pos];
    int extra;
    if (b < 0x80) {
        out = b;
        extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
        out = b & 0x1F;
        extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
        out = b & 0x0F;
        extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
        out = b & 0x07;
        extra = 3;
    } else {
        return false;
    }
    if (pos + 1 + extra > end) return false;
    for (int i = 1; i <= extra; ++i) {
        const uint8_t c = d[pos + i];
        if ((c & 0xC0) != 0x80) return false;
        out = (out << 6) | (c & 0x3F);
    }
    pos += 1 + extra;
    return true;
}

// Only single characters are mapped; combining sequences (after FFFE / FE) are skipped.
bool ParsePsf1(const std::vector<uint8_t>& d, ConsoleFont& font, std::string& error) {
    const uint8_t mode = d[2];
    const int count = (mode & 0x01) ? 512 : 256;
    font.height = d[3];
    font.row_bytes = 1;
    font.glyph_bytes = font.height;
    const size_t table = 4 + size_t(count) * font.glyph_bytes;
    if (font.height == 0 || d.size() < table) return error = "truncated PSF1 glyphs", false;
    if (!(mode & 0x02)) return error = "PSF1 font has no Unicode table", false;
    font.glyphs.assign(d.begin() + 4, d.begin() + table);
    size_t pos = table;
    for (int g = 0; g < count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (pos + 2 > d.size()) return error = "truncated PSF1 Unicode table", false;
            const uint16_t u = uint16_t(d[pos] | d[pos + 1] << 8);
            pos += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) {
                in_sequence = true;
                continue;
            }
            if (!in_sequence) font.by_char.emplace(u, g);
        }
    }
    return true;
}

bool ParsePsf2(const std::vector<uint8_t>& d, ConsoleFont& font, std::string& error) {
    if (d.size() < 32) return error = "truncated PSF2 header", false;
    const uint32_t header = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16);
    const uint32_t charsize = Le32(d, 20), height = Le32(d, 24), width = Le32(d, 28);
    if (width != 8 || height == 0 || height > 64 || charsize != height || count == 0 ||
        count > 65536) {
        return error = "unsupported PSF2 geometry (need 8 pixels wide)", false;
    }
    font.height = int(height);
    font.row_bytes = 1;
    font.glyph_bytes = int(charsize);
    const uint64_t table = uint64_t(header) + uint64_t(count) * charsize;
    if (header < 32 || d.size() < table) return error = "truncated PSF2 glyphs", false;
    if (!(flags & 1)) return error = "PSF2 font has no Unicode table", false;
    font.glyphs.assign(d.begin() + header, d.begin() + static_cast<ptrdiff_t>(table));
    size_t pos = size_t(table);
    for (uint32_t g = 0; g < count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (pos >= d.size()) return error = "truncated PSF2 Unicode table", false;
            const uint8_t b = d[pos];
            if (b == 0xFF) {
                ++pos;
                break;
            }
            if (b == 0xFE) {
                ++pos;
                in_sequence = true;
                continue;
            }
            char32_t c;
            if (!NextUtf8(d, pos, d.size(), c)) return error = "bad UTF-8 in PSF2 table", false;
            if (!in_sequence) font.by_char.emplace(c, int(g));
        }
    }
    return true;
}

bool LoadFont(const std::string& path, ConsoleFont& font, std::string& error) {
    font.path = path;
    auto data = ReadGzFile(path);
    if (!data) return error = "cannot read", false;
    const auto& d = *data;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) return ParsePsf1(d, font, error);
    if (d.size() >= 4 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) {
        return ParsePsf2(d, font, error);
    }
    return error = "not a PSF font", false;
}

// Characters that some fonts lack, with a look-alike to use instead.
char32_t Substitute(char32_t c) {
    switch (c) {
        case 0x2219:
            return 0x00B7;  // bullet operator -> middle dot
        case 0x25D8:
            return 0x25D9;  // inverse bullet -> inverse white circle
        case 0x221F:
            return 0x2514;  // right angle -> box corner
        case 0x2302:
            return 0x25B3;  // house -> white up-pointing triangle
        case 0x25BA:
            return 0x25B6;  // black right-pointing pointer -> triangle
        case 0x25C4:
            return 0x25C0;  // black left-pointing pointer -> triangle
        default:
            return 0;
    }
}

// Fills 256 glyphs of `height` rows from the fonts in order of preference.
bool BuildTable(const std::vector<ConsoleFont>& fonts, int height, std::vector<uint8_t>& out,
                int& missing) {
    out.assign(size_t(256) * height, 0);
    missing = 0;
    for (int code = 0; code < 256; ++code) {
        if (code == 0 || code == 32 || code == 255) continue;
        const char32_t ch = zb::Cp866ToUnicode(uint8_t(code));
        const ConsoleFont* found = nullptr;
        int glyph = -1;
        for (char32_t want : {ch, Substitute(ch)}) {
            if (want == 0) continue;
            for (const ConsoleFont& f : fonts) {
                auto it = f.by_char.find(want);
                if (it != f.by_char.end() && f.height == height) {
                    found = &f;
                    glyph = it->second;
                    break;
                }
            }
            if (found) break;
        }
        if (!found) {
            std::fprintf(stderr, "fontconv: warning: no %dpx glyph for code %02X (U+%04X)\n",
                         height, code, unsigned(ch));
            ++missing;
            continue;
        }
        std::memcpy(&out[size_t(code) * height], &found->glyphs[size_t(glyph) * found->glyph_bytes],
                    size_t(height));
    }
    return true;
}

void WriteArray(FILE* f, const char* name, const std::vector<uint8_t>& bytes, int height) {
    std::fprintf(f, "alignas(16) const uint8_t %s[%zu] = {\n", name, bytes.size());
    for (size_t g = 0; g < bytes.size() / size_t(height); ++g) {
        std::fprintf(f, "    /* %02zX */", g);
        for (int r = 0; r < height; ++r) std::fprintf(f, " 0x%02X,", bytes[g * height + r]);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "};\n");
}

int Usage() {
    std::fprintf(stderr,
                 "usage: fontconv --out FILE.cpp --font16 FONT.psf.gz [...] --font8 FONT.psf.gz "
                 "[...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_path;
    std::vector<std::string> paths16, paths8;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        if (a == "--out") {
            out_path = argv[++i];
        } else if (a == "--font16") {
            paths16.push_back(argv[++i]);
        } else if (a == "--font8") {
            paths8.push_back(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (out_path.empty() || paths16.empty() || paths8.empty()) return Usage();

    std::vector<ConsoleFont> fonts16, fonts8;
    for (auto* set : {&paths16, &paths8}) {
        for (const std::string& p : *set) {
            ConsoleFont font;
            std::string error;
            if (!LoadFont(p, font, error)) {
                std::fprintf(stderr, "fontconv: %s: %s\n", p.c_str(), error.c_str());
                return 1;
            }
            (set == &paths16 ? fonts16 : fonts8).push_back(std::move(font));
        }
    }

    std::vector<uint8_t> t16, t8;
    int missing16 = 0, missing8 = 0;
    BuildTable(fonts16, 16, t16, missing16);
    BuildTable(fonts8, 8, t8, missing8);
    // A font list that gives next to nothing is a configuration fault, not a font gap.
    if (missing16 > 32 || missing8 > 32) {
        std::fprintf(stderr, "fontconv: too many missing glyphs (%d of 8x16, %d of 8x8)\n",
                     missing16, missing8);
        return 1;
    }

    const std::string tmp = out_path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "fontconv: cannot write %s\n", tmp.c_str());
        return 1;
    }
    std::fprintf(f, "// Generated by tools/fontconv from:\n");
    for (const auto* set : {&fonts16, &fonts8}) {
        for (const ConsoleFont& font : *set) std::fprintf(f, "//   %s\n", font.path.c_str());
    }
    std::fprintf(f, "#include \"platform/fonts.h\"\n\nnamespace zb {\nnamespace {\n");
    WriteArray(f, "kFont8x16", t16, 16);
    WriteArray(f, "kFont8x8", t8, 8);
    std::fprintf(f,
                 "}  // namespace\n\n"
                 "std::span<const uint8_t, 4096> Font8x16() {\n"
                 "    return std::span<const uint8_t, 4096>(kFont8x16, 4096);\n}\n"
                 "std::span<const uint8_t, 2048> Font8x8() {\n"
                 "    return std::span<const uint8_t, 2048>(kFont8x8, 2048);\n}\n\n"
                 "}  // namespace zb\n");
    const bool ok = std::fclose(f) == 0;
    if (!ok || std::rename(tmp.c_str(), out_path.c_str()) != 0) {
        std::fprintf(stderr, "fontconv: cannot write %s\n", out_path.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
