#include "sound/gdm.h"

#include <algorithm>
#include <cstring>

namespace zb {

namespace {

constexpr uint8_t kSignature[4] = {'G', 'D', 'M', 0xFE};
constexpr uint8_t kFormatId[4] = {'G', 'M', 'F', 'S'};
constexpr uint8_t kSampleCompressed = 0x10;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

template <size_t N>
void Copy(std::array<uint8_t, N>& dst, const uint8_t* src) {
    std::memcpy(dst.data(), src, N);
}

// True when [offset, offset + length) lies within the file.
bool Fits(uint64_t offset, uint64_t length, size_t size) {
    return offset <= size && length <= size - offset;
}

void Decode(const uint8_t* p, GdmHeader& h) {
    Copy(h.Signature, p + 0x00);
    Copy(h.Title, p + 0x04);
    Copy(h.Musician, p + 0x24);
    Copy(h.Eof, p + 0x44);
    Copy(h.FormatId, p + 0x47);
    h.FormatMajor = p[0x4B];
    h.FormatMinor = p[0x4C];
    h.TrackerId = U16(p + 0x4D);
    h.TrackerMajor = p[0x4F];
    h.TrackerMinor = p[0x50];
    Copy(h.PanMap, p + 0x51);
    h.MasterVolume = p[0x71];
    h.Tempo = p[0x72];
    h.Bpm = p[0x73];
    h.OriginalFormat = U16(p + 0x74);
    h.OrdersOffset = U32(p + 0x76);
    h.OrderCountMinus1 = p[0x7A];
    h.PatternsOffset = U32(p + 0x7B);
    h.PatternCountMinus1 = p[0x7F];
    h.SampleHeadersOffset = U32(p + 0x80);
    h.SampleDataOffset = U32(p + 0x84);
    h.SampleCountMinus1 = p[0x88];
    h.MessageOffset = U32(p + 0x89);
    h.MessageLength = U32(p + 0x8D);
    h.ScrollyOffset = U32(p + 0x91);
    h.ScrollyLength = U16(p + 0x95);
    h.TextGraphicOffset = U32(p + 0x97);
    h.TextGraphicLength = U16(p + 0x9B);
}

}  // namespace

uint16_t CheckGdm(const uint8_t* data, size_t size, GdmHeader& header) {
    header = GdmHeader{};
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) return 3;
    if (size >= 0x47 + sizeof kFormatId && std::memcmp(data + 0x47, kFormatId, 4) != 0) return 3;
    if (size < kGdmHeaderBytes) return 1;
    Decode(data, header);
    const GdmHeader& h = header;

    if (!Fits(h.OrdersOffset, h.OrderCountMinus1 + 1u, size)) return 1;

    // Patterns lie back to back, each led by a length word that counts itself.
    uint64_t at = h.PatternsOffset;
    for (int p = 0; p <= h.PatternCountMinus1; ++p) {
        if (!Fits(at, 2, size)) return 1;
        const uint16_t length = U16(data + at);
        if (length < 2 || !Fits(at, length, size)) return 1;
        at += length;
    }

    const unsigned samples = h.SampleCountMinus1 + 1u;
    if (!Fits(h.SampleHeadersOffset, uint64_t{samples} * kGdmSampleHeaderBytes, size)) return 1;
    uint64_t sample_bytes = 0;
    for (unsigned s = 0; s < samples; ++s) {
        const uint8_t* sh = data + h.SampleHeadersOffset + s * kGdmSampleHeaderBytes;
        if (sh[57] & kSampleCompressed) return 5;
        sample_bytes += U32(sh + 45);
    }
    if (!Fits(h.SampleDataOffset, sample_bytes, size)) return 1;

    if (h.MessageLength && !Fits(h.MessageOffset, h.MessageLength, size)) return 1;
    if (h.ScrollyLength && !Fits(h.ScrollyOffset, h.ScrollyLength, size)) return 1;
    if (h.TextGraphicLength && !Fits(h.TextGraphicOffset, h.TextGraphicLength, size)) return 1;
    return 0;
}

}  // namespace zb
