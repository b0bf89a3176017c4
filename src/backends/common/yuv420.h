// The fast form of PictureScaler's 4:2:0 conversion (PictureScaler::ScaleYuv420Reference is the
// plain definition it must equal byte for byte). The source picture is first turned into Y', Cb
// and Cr planes at its own size, one conversion a source pixel (a palette lookup for a graphics
// frame); every distinct output row is then gathered from those planes once, with 16-byte
// shuffles whose controls are made once per output size. An output row (or chroma row) whose
// source rows equal the previous one's is not made again: the frame is its distinct rows and a
// list that names one of them for every output row (ScaledFrame); a repeated row is written
// out (ScaledFrame::CopyTo) with a memory copy. (The recorder writes frames out in full: a
// pipe takes one piece far more cheaply than a piece for every row.)
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zb {

// A frame as the bytes an encoder reads: `pieces` in order, each `size` bytes of `bytes` from
// `at` on. Rows that repeat are held once and named once for every place they appear.
struct ScaledFrame {
    struct Piece {
        uint32_t at, size;
    };
    std::vector<uint8_t> bytes;
    std::vector<Piece> pieces;

    // Bytes the frame stands for (the sum of its pieces).
    size_t Size() const;
    // Writes the frame's Size() bytes to `out`.
    void CopyTo(uint8_t* out) const;
    // Makes the frame one piece of `n` bytes and returns them, to be filled.
    uint8_t* Whole(size_t n);
};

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
    // The loaded source, scaled: width x height Y', then Cb, then Cr, each
    // (width / 2) x (height / 2), as its distinct rows and the pieces that name them. Only
    // where Available().
    void Convert(ScaledFrame& out) const;

    // How one output row takes its bytes from a source row (public for the shuffle helpers):
    // 16 outputs at a time (chunk k at out[k]; the last chunk overlaps the one before), each
    // chunk either one shuffle of the 16 source bytes from base[k] on, or, when its sources are
    // further apart, a byte at a time. Source indices count from the black lead of the row.
    struct Plan {
        size_t width = 0;
        bool all_shuffle = true;
        std::vector<uint32_t> out, base;
        std::vector<uint8_t> shuffle;
        std::vector<std::array<uint8_t, 16>> control;
        std::vector<std::array<uint32_t, 16>> from;  // a byte at a time: source of each output
        std::vector<uint32_t> narrow;                // narrower than one chunk: a byte at a time
        size_t Chunks() const { return out.size(); }
    };

  private:
    static Plan MakePlan(const std::vector<uint32_t>& from, uint32_t black);

    // Consecutive output rows (of luma, or chroma rows of one plane) made from the same
    // source rows: one of them is made and it stands for all `count`.
    struct Run {
        uint32_t first, count;
    };
    void MakeLayout();

    const uint8_t* Row(int plane, uint32_t sy) const;
    uint8_t* Row(int plane, uint32_t sy);
    void FillBlack();
    // One source row of packed conversions (LoadIndexed) into the three planes' rows.
    void SplitWords(const uint32_t* words, uint8_t* py, uint8_t* pu, uint8_t* pv) const;

    static constexpr size_t kLead = 16;  // black bytes before every plane row
    int src_w_, src_h_;
    size_t stride_;  // bytes of a plane row: the lead, src_w, then black to the next 16 and more
    std::vector<uint32_t> y_from_;
    Plan luma_, chroma_even_, chroma_odd_;      // columns x, 2i, 2i + 1
    std::vector<Run> luma_runs_, chroma_runs_;  // chroma runs: the same for Cb and Cr
    size_t rows_bytes_ = 0;                     // the distinct rows of a frame
    std::vector<ScaledFrame::Piece> layout_;    // the pieces of every frame
    // Y', Cb, Cr planes, each src_h rows and a black one (kOutside) of stride_ bytes.
    std::vector<uint8_t> planes_;
    std::vector<uint32_t> row_words_;
};

}  // namespace zb
