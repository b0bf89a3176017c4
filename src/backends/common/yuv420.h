// The fast form of PictureScaler's 4:2:0 conversion (PictureScaler::ScaleYuv420Reference is the
// plain definition it must equal byte for byte). The source picture is first turned into Y', Cb
// and Cr planes at its own size, one conversion a source pixel (a palette lookup for a graphics
// frame); every output row is then gathered from those planes with 16-byte shuffles whose
// controls are made once per output size, and an output row (or chroma row) whose source rows
// equal the previous one's is a copy.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zb {

class Yuv420Scaler {
  public:
    static constexpr uint32_t kOutside = 0xFFFFFFFFu;  // an output pixel left black

    // `x_from` / `y_from`: the source column / row of every output column / row (each below
    // src_w / src_h, or kOutside). The output size is their lengths; both are even and at
    // least 2.
    Yuv420Scaler(const std::vector<uint32_t>& x_from, const std::vector<uint32_t>& y_from,
                 int src_w, int src_h);

    // True where the shuffles can run (SSSE3); elsewhere the plain definition is used.
    static bool Available();

    // The source: a src_w x src_h frame of palette indices through the 6-bit DAC, or of packed
    // RGB, turned into the planes.
    void LoadIndexed(const uint8_t* pixels, const std::array<uint8_t, 768>& dac);
    void LoadRgb(const uint8_t* rgb);
    // Writes the loaded source, scaled: width x height Y', then Cb, then Cr, each
    // (width / 2) x (height / 2). Only where Available().
    void Convert(uint8_t* out) const;

  private:
    // How one output row takes its bytes from a source row: 16 outputs at a time (the last
    // chunk overlaps the one before), each chunk either one shuffle of the 16 source bytes
    // from `base` on, or, when its sources are further apart, a byte at a time.
    struct Plan {
        struct Chunk {
            uint32_t out, base;
            bool shuffle;
            alignas(16) uint8_t control[16];
            uint32_t from[16];  // a byte at a time: source index of each output
        };
        size_t width = 0;
        std::vector<Chunk> chunks;
        std::vector<uint32_t> from;  // narrower than one chunk: a byte at a time
    };
    static Plan MakePlan(const std::vector<uint32_t>& from, uint32_t black);

    const uint8_t* Row(int plane, uint32_t sy) const;
    uint8_t* Row(int plane, uint32_t sy);
    void FillBlack();

    int src_w_, src_h_;
    size_t stride_;  // bytes of a plane row: src_w, then black to the next 16
    std::vector<uint32_t> y_from_;
    Plan luma_, chroma_even_, chroma_odd_;  // columns x, 2i, 2i + 1
    // Y', Cb, Cr planes, each src_h rows and a black one (kOutside) of stride_ bytes.
    std::vector<uint8_t> planes_;
};

}  // namespace zb
