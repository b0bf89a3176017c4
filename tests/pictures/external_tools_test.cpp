// Pictures written by two independent encoders (netpbm and ImageMagick) decode to exactly the
// pixels those tools read back. The test image has 256 colours with 8-bit components that are
// multiples of 4, so the 6-bit palette loses nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "display/frame.h"
#include "pictures/bmp.h"
#include "pictures/pcx.h"
#include "runtime/heapmem.h"
#include "runtime/show_state.h"
#include "support/child_process.h"
#include "support/machine_fixture.h"

namespace zb::test {
namespace {

namespace fs = std::filesystem;

// Runs a tool found on PATH; its standard output goes to `stdout_path` when given. Returns the
// exit status, or -1 when it could not run.
int RunTool(const std::vector<std::string>& args, const std::optional<fs::path>& stdout_path = {}) {
    // The tool's messages go to /dev/null, so a failure shows up only in the exit status.
    ChildOptions options;
    options.search_path = true;
    options.stdout_file = stdout_path.value_or("/dev/null");
    options.stderr_file = "/dev/null";
    return RunChild(args, options).exit_code;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
    // A file that cannot be opened yields an empty vector; ParsePpm then meets an empty first
    // token and returns nullopt.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> px;  // 3 bytes a pixel, top row first
    const uint8_t* At(int x, int y) const { return &px[3 * (y * width + x)]; }
};

// Parses a binary PPM (P6, maxval 255) as the tools write it.
std::optional<Rgb> ParsePpm(const std::vector<uint8_t>& bytes) {
    size_t pos = 0;
    auto token = [&]() -> std::string {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (std::isspace(bytes[pos])) {
                ++pos;
            } else {
                break;
            }
        }
        std::string t;
        // Stops at the white space behind the token without taking it; the single step before the
        // pixel data relies on that.
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            t += static_cast<char>(bytes[pos++]);
        return t;
    };
    if (token() != "P6") return std::nullopt;
    Rgb img;
    img.width = std::stoi(token());
    img.height = std::stoi(token());
    if (token() != "255") return std::nullopt;
    // One white-space byte separates maxval from the pixels. Skipping white space freely here
    // would eat picture data, because components such as 12 and 32 are white-space codes too.
    ++pos;
    const size_t n = size_t(img.width) * img.height * 3;
    if (bytes.size() < pos + n) return std::nullopt;
    img.px.assign(bytes.begin() + pos, bytes.begin() + pos + n);
    return img;
}

// 256 distinct colours, all components multiples of 4, every one used. Small pictures are
// noisy (short runs, many codes); full-screen ones are blocky, so that their compressed data
// stays within the 64000 bytes the loader accepts.
Rgb TestImage(int width, int height) {
    const bool blocky = width * height > 32000;
    Rgb img{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocky: blocks of 16 x 8, twenty across 320 pixels, so the index counts on from one
            // band to the next; the last column of a block is moved by 7, ending the run after 15
            // pixels. Noisy: x / 3 takes 53 values over 157 columns, hence the step of 53 for a
            // pair of rows, and (x * y) % 5 breaks up the runs.
            const int i = blocky ? (x / 16 + (y / 8) * 20 + (x % 16 == 15 ? 7 : 0)) % 256
                                 : (x / 3 + (y / 2) * 53 + (x * y) % 5) % 256;
            // Red carries the low six bits of i and blue is i / 4, so together they tell two
            // indexes apart. For i = 200: red 4 * 8 = 32, green 4 * 56 = 224, blue 4 * 50 = 200.
            img.px.push_back(static_cast<uint8_t>(4 * (i % 64)));
            img.px.push_back(static_cast<uint8_t>(4 * ((i * 7) % 64)));
            img.px.push_back(static_cast<uint8_t>(4 * ((i / 4) % 64)));
        }
    }
    return img;
}

void WritePpm(const fs::path& p, const Rgb& img) {
    std::ofstream out(p, std::ios::binary);
    out << "P6\n" << img.width << ' ' << img.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(img.px.data()), std::streamsize(img.px.size()));
}

// Builds the command lines for one tool set. Both functions set to_stdout, which tells the caller
// whether to catch the tool's standard output in the target file or let the tool write that file
// itself.
struct Encoder {
    const char* name;
    // Writes `out` from `in`; the reader writes `ppm` from `out`.
    std::vector<std::string> (*write)(const fs::path& in, const fs::path& out, bool& to_stdout);
    std::vector<std::string> (*read)(const fs::path& file, const fs::path& ppm, bool& to_stdout);
};

struct ToolCase {
    const char* name;
    const char* format;  // "pcx" or "bmp"
    Encoder encoder;
    int width, height;
};
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

// These tools write their result to standard output, so the target path stays unnamed here and
// RunTool does the redirection.
Encoder Netpbm(const char* format) {
    if (std::string(format) == "pcx") {
        return {"netpbm",
                [](const fs::path& in, const fs::path&, bool& s) {
                    s = true;
                    return std::vector<std::string>{"ppmtopcx", in.string()};
                },
                [](const fs::path& f, const fs::path&, bool& s) {
                    s = true;
                    return std::vector<std::string>{"pcxtoppm", f.string()};
                }};
    }
    return {"netpbm",
            [](const fs::path& in, const fs::path&, bool& s) {
                s = true;
                return std::vector<std::string>{"ppmtobmp", in.string()};
            },
            [](const fs::path& f, const fs::path&, bool& s) {
                s = true;
                return std::vector<std::string>{"bmptoppm", f.string()};
            }};
}

// Here the tool opens its output file itself. The prefix on the output path picks the format,
// whatever the extension says.
Encoder ImageMagick(const char* format) {
    if (std::string(format) == "pcx") {
        return {"imagemagick",
                [](const fs::path& in, const fs::path& out, bool& s) {
                    s = false;
                    // The picture must be indexed, because LoadPCX refuses files with three colour
                    // planes.
                    return std::vector<std::string>{"convert", in.string(), "-type", "Palette",
                                                    "PCX:" + out.string()};
                },
                [](const fs::path& f, const fs::path& ppm, bool& s) {
                    s = false;
                    return std::vector<std::string>{"convert", f.string(), "PPM:" + ppm.string()};
                }};
    }
    return {"imagemagick",
            [](const fs::path& in, const fs::path& out, bool& s) {
                s = false;
                // BMP3 has a 40-byte info header, so with 256 palette entries the pixels start at
                // 14 + 40 + 256 * 4 = 1078, the offset the test asserts.
                return std::vector<std::string>{
                    "convert", in.string(),           "-type", "Palette", "-compress",
                    "None",    "BMP3:" + out.string()};
            },
            [](const fs::path& f, const fs::path& ppm, bool& s) {
                s = false;
                return std::vector<std::string>{"convert", f.string(), "PPM:" + ppm.string()};
            }};
}

class ToolPictureTest : public MachineTest, public ::testing::WithParamInterface<ToolCase> {
  protected:
    ToolPictureTest() {
        dir_ = fs::temp_directory_path() /
               ("zb_pictures_" + std::to_string(getpid()) + "_" + GetParam().name);
        fs::create_directories(dir_);
    }
    ~ToolPictureTest() override {
        // With an error_code a failed removal does not throw, which matters in a destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Encodes the test image with the case's tool and reads it back with the same tool.
    bool Encode(std::vector<uint8_t>& file, Rgb& decoded) {
        const ToolCase& c = GetParam();
        const fs::path in = dir_ / "image.ppm", out = dir_ / (std::string("image.") + c.format),
                       back = dir_ / "back.ppm";
        WritePpm(in, TestImage(c.width, c.height));
        bool to_stdout = false;
        auto args = c.encoder.write(in, out, to_stdout);
        if (RunTool(args, to_stdout ? std::optional(out) : std::nullopt) != 0) return false;
        // The reference pixels come from this second run and not from TestImage, so the tool's own
        // reading of the file decides, even if encoding had altered a colour. The call also sets
        // to_stdout anew for the reading tool.
        args = c.encoder.read(out, back, to_stdout);
        if (RunTool(args, to_stdout ? std::optional(back) : std::nullopt) != 0) return false;
        file = ReadAll(out);
        auto img = ParsePpm(ReadAll(back));
        if (!img) return false;
        decoded = *img;
        return true;
    }

    fs::path dir_;
};

TEST_P(ToolPictureTest, DecodesToThePixelsTheToolReadsBack) {
    const ToolCase& c = GetParam();
    const char* tool = c.encoder.name == std::string("netpbm")
                           ? (c.format == std::string("pcx") ? "ppmtopcx" : "ppmtobmp")
                           : "convert";
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh)";
    std::vector<uint8_t> file;
    Rgb want;
    ASSERT_TRUE(Encode(file, want));
    ASSERT_EQ(want.width, c.width);
    ASSERT_EQ(want.height, c.height);
    // The same bytes are stored under both names; the branch for the case's format opens the one
    // it needs.
    SetFiles({{"stuff/pic.pcx", file}, {"stuff/pic.bmp", file}});
    InitDisplay();

    if (c.format == std::string("pcx")) {
        ASSERT_EQ(file.size() >= 128, true);
        // BytesPerLine is little-endian and may exceed the width: 157 pixels padded to an even
        // length take 158 bytes. Padding may reach Dest, so columns from the width up to
        // bytes_per_line are not checked below.
        const int bytes_per_line = file[66] | (file[67] << 8);
        Seg dest = AllocAligned(64000);
        std::memset(dest, 0xA5, 64000);
        Palette pal{};
        ASSERT_EQ(LoadPCX("stuff\\pic.pcx", dest, pal), 0);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t index = dest[y * 320 + x];
                if (x < c.width && y < c.height) {
                    const uint8_t* rgb = want.At(x, y);
                    // Colours are compared instead of indexes, because an encoder may order its
                    // palette as it likes. The shift brings 8-bit components to the palette's 6
                    // bits: 252 becomes 63.
                    ASSERT_EQ(pal[3 * index], rgb[0] >> 2) << x << "," << y;
                    ASSERT_EQ(pal[3 * index + 1], rgb[1] >> 2) << x << "," << y;
                    ASSERT_EQ(pal[3 * index + 2], rgb[2] >> 2) << x << "," << y;
                } else if (x >= bytes_per_line || y >= c.height) {
                    ASSERT_EQ(index, 0xA5) << "written outside the picture at " << x << "," << y;
                }
            }
        }
        FreeMem(dest, 64000);
        return;
    }

    // The fixed-offset readers need the layout they assume: 8 bits, 256 colours, no compression.
    ASSERT_GE(file.size(), 1078u);
    ASSERT_EQ(file[10] | (file[11] << 8), 1078) << "pixel data offset";
    ASSERT_EQ(file[28], 8) << "bits per pixel";
    ASSERT_EQ(file[30], 0) << "compression";
    // BMP rows are padded to a multiple of 4 bytes: 157 becomes 160, while 320 stays as it is.
    const int stride = (c.width + 3) & ~3;

    LoadBmpPalette("stuff\\pic.bmp");
    const auto& dac = machine.vga.dac.rgb;
    auto same_colour = [&](uint8_t index, int x, int y) {
        const uint8_t* rgb = want.At(x, y);
        return dac[3 * index] == rgb[0] >> 2 && dac[3 * index + 1] == rgb[1] >> 2 &&
               dac[3 * index + 2] == rgb[2] >> 2;
    };

    Seg ring = GetMem(65536);
    ReadBmpPixels(static_cast<uint16_t>(stride - 1), static_cast<int16_t>(c.height),
                  "stuff\\pic.bmp", ring);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // The file stores the bottom row first, and its pixels start at offset 1 of the block.
            // For 157 x 93 the bottom-left pixel is at 1 and the top-left at 1 + 92 * 160 = 14721.
            // For 320 x 200 the highest offset is 64000, which still fits in 16 bits.
            const uint16_t pos = static_cast<uint16_t>(1 + (c.height - 1 - y) * stride + x);
            ASSERT_TRUE(same_colour(ring[pos], x, y)) << x << "," << y;
        }
    }

    // Both drawing routines put the picture's top row on row Y + 1 = 0.
    constexpr uint8_t kKey = 77;
    Seg frame = AllocAligned(64000);
    std::memset(frame, 0xA5, 64000);
    // DrawBmpPixels draws through DrawTarget and DrawBmpFile into BackBuffer; separate buffers
    // keep the two results apart.
    gDisplay.DrawTarget = FarPtr{frame, 0};
    DrawBmpPixels(0, -1, static_cast<int16_t>(stride - 1), static_cast<int16_t>(c.height), kKey,
                  ring);
    gShow.BackBuffer = AllocAligned(64000);
    std::memset(gShow.BackBuffer, 0xA5, 64000);
    DrawBmpFile(0, -1, static_cast<int16_t>(stride - 1), static_cast<int16_t>(c.height), kKey,
                "stuff\\pic.bmp");
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const uint8_t stored = ring[static_cast<uint16_t>(1 + (c.height - 1 - y) * stride + x)];
            const uint8_t drawn = frame[y * 320 + x], from_file = gShow.BackBuffer[y * 320 + x];
            if (stored == kKey) {
                ASSERT_EQ(drawn, 0xA5) << x << "," << y;
            } else {
                // A pixel left out by mistake would still hold 0xA5 and be looked up as colour
                // 165, which fails unless the picture has that very colour there.
                ASSERT_TRUE(same_colour(drawn, x, y)) << x << "," << y;
            }
            // DrawBmpFile leaves out indexes 0 and 14 as well as the key, whereas DrawBmpPixels
            // leaves out the key alone.
            if (stored == kKey || stored == 0 || stored == 14) {
                ASSERT_EQ(from_file, 0xA5) << x << "," << y;
            } else {
                ASSERT_TRUE(same_colour(from_file, x, y)) << x << "," << y;
            }
        }
    }
    FreeMem(gShow.BackBuffer, 64000);
    // The global outlives the test body, so it must not keep the address of a released block.
    gShow.BackBuffer = nullptr;
    FreeMem(frame, 64000);
    FreeMem(ring, 65536);
}

// The odd width of 157 gives BMP rows three padding bytes and selects the noisy pattern; 320 x 200
// fills the frame exactly and selects the blocky one. The lambda makes the case name the test
// name, so names must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Writers, ToolPictureTest,
    ::testing::Values(ToolCase{"pcx_netpbm_odd", "pcx", Netpbm("pcx"), 157, 93},
                      ToolCase{"pcx_netpbm_full", "pcx", Netpbm("pcx"), 320, 200},
                      ToolCase{"pcx_imagemagick_odd", "pcx", ImageMagick("pcx"), 157, 93},
                      ToolCase{"pcx_imagemagick_full", "pcx", ImageMagick("pcx"), 320, 200},
                      ToolCase{"bmp_netpbm_odd", "bmp", Netpbm("bmp"), 157, 93},
                      ToolCase{"bmp_netpbm_full", "bmp", Netpbm("bmp"), 320, 200},
                      ToolCase{"bmp_imagemagick_odd", "bmp", ImageMagick("bmp"), 157, 93},
                      ToolCase{"bmp_imagemagick_full", "bmp", ImageMagick("bmp"), 320, 200}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zb::test
