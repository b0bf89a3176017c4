// Writes the seed modules of fuzz/corpus/gdm with the data-pack generator's GDM writer:
//   gdm_seeds DIR
// two_patterns.gdm: two orders, two patterns (notes, effects), two samples, one looped;
// CheckGdm accepts it. cut_in_samples.gdm: the same module cut inside its sample data.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gdm_writer.h"

namespace {

using namespace zb::packgen;

GdmModule SeedModule() {
    GdmModule m;
    m.header.title = "seed";
    GdmSample square;
    square.name = "square";
    for (int i = 0; i < 32; ++i) square.data.push_back(i < 16 ? 0x40 : 0xC0);
    square.SetLoop(0);
    GdmSample ramp;
    ramp.name = "ramp";
    for (int i = 0; i < 24; ++i) ramp.data.push_back(static_cast<uint8_t>(0x80 + 4 * i));
    m.samples = {square, ramp};
    GdmPattern a, b;
    for (int row = 0; row < kGdmRows; row += 16) {
        a.At(row, 0) = GdmCell{GdmNote(4, row / 16), 1};
        a.At(row + 4, 1) = GdmCell{GdmNote(5, 7), 2, GdmFx::VolumeSlide, 0x02};
        b.At(row, 2) = GdmCell{GdmNote(3, 0), 2, GdmFx::Vibrato, 0x44};
    }
    b.At(63, 0) = GdmCell{0, 0, GdmFx::JumpToOrder, 0};
    m.patterns = {a, b};
    m.orders = {0, 1};
    return m;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    GdmLayout layout;
    const std::vector<uint8_t> whole = WriteGdm(SeedModule(), &layout);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + layout.sample_data_offset + 10);
    if (!Write(dir + "/two_patterns.gdm", whole) || !Write(dir + "/cut_in_samples.gdm", cut)) {
        std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
