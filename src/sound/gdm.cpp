/*
 * Copies the fixed-position header fields into a GdmHeader, then follows that header's offsets to
 * test each part of the module against the file size. The tests run from the signatures through
 * orders, patterns and samples to the optional texts, and the first failure decides the status.
 * Once decoded, the header stays filled even when a later test fails.
 */
#include "sound/gdm.h"

#include <cstring>

namespace zb {

namespace {

using gdm::Get16;
using gdm::Get32;

template <size_t N>
void Copy(std::array<uint8_t, N>& dst, const uint8_t* src) {
    std::memcpy(dst.data(), src, N);
}

// True when [offset, offset + length) lies within the file.
bool Fits(uint64_t offset, uint64_t length, size_t size) {
    // Comparing against size - offset, after offset is known not to exceed size, keeps the
    // arithmetic from wrapping. With size 100, offset 98 and length 4, the test is 4 <= 2 and
    // fails.
    return offset <= size && length <= size - offset;
}

// True when the `N` bytes at `p` are `want`.
template <size_t N>
bool Matches(const uint8_t* p, const std::array<uint8_t, N>& want) {
    return std::memcmp(p, want.data(), N) == 0;
}

void Decode(const uint8_t* p, GdmHeader& h) {
    namespace f = gdm::field;
    Copy(h.Signature, p + f::kSignature);
    Copy(h.Title, p + f::kTitle);
    Copy(h.Musician, p + f::kMusician);
    Copy(h.Eof, p + f::kEof);
    Copy(h.FormatId, p + f::kFormatId);
    h.FormatMajor = p[f::kVersionMajor];
    h.FormatMinor = p[f::kVersionMinor];
    h.TrackerId = Get16(p + f::kTrackerId);
    h.TrackerMajor = p[f::kTrackerMajor];
    h.TrackerMinor = p[f::kTrackerMinor];
    Copy(h.PanMap, p + f::kChannelMap);
    h.MasterVolume = p[f::kGlobalVolume];
    h.Tempo = p[f::kTempo];
    h.Bpm = p[f::kBpm];
    h.OriginalFormat = Get16(p + f::kOriginFormat);
    h.OrdersOffset = Get32(p + f::kOrderTableOffset);
    h.OrderCountMinus1 = p[f::kLastOrder];
    h.PatternsOffset = Get32(p + f::kPatternOffset);
    h.PatternCountMinus1 = p[f::kLastPattern];
    h.SampleHeadersOffset = Get32(p + f::kSampleHeaderOffset);
    h.SampleDataOffset = Get32(p + f::kSampleDataOffset);
    h.SampleCountMinus1 = p[f::kLastSample];
    h.MessageOffset = Get32(p + f::kMessageOffset);
    h.MessageLength = Get32(p + f::kMessageLength);
    h.ScrollyOffset = Get32(p + f::kScrollyOffset);
    h.ScrollyLength = Get16(p + f::kScrollyLength);
    h.TextGraphicOffset = Get32(p + f::kTextGraphicOffset);
    h.TextGraphicLength = Get16(p + f::kTextGraphicLength);
}

}  // namespace

uint16_t CheckGdm(const uint8_t* data, size_t size, GdmHeader& header) {
    header = GdmHeader{};
    if (size < gdm::kSignature.size() || !Matches(data + gdm::field::kSignature, gdm::kSignature)) {
        return 3;
    }
    // A file that ends before these four bytes skips this test and gets status 1 from the header
    // size test instead.
    if (size >= gdm::field::kFormatId + gdm::kFormatId.size() &&
        !Matches(data + gdm::field::kFormatId, gdm::kFormatId)) {
        return 3;
    }
    if (size < gdm::kHeaderBytes) return 1;
    Decode(data, header);
    const GdmHeader& h = header;

    if (!Fits(h.OrdersOffset, h.OrderCountMinus1 + 1u, size)) return 1;

    // Patterns lie back to back, each led by a length word that counts itself.
    uint64_t at = h.PatternsOffset;
    // The stored count is one less than the real one, so 255 means 256 patterns; an int counter
    // can pass 255 and end the loop.
    for (int p = 0; p <= h.PatternCountMinus1; ++p) {
        if (!Fits(at, gdm::kPatternLengthBytes, size)) return 1;
        const uint16_t length = Get16(data + at);
        // A length below 2 could not cover its own word, and 0 would leave the walk standing
        // still. A length of 10 at offset 200 puts the next pattern at 210.
        if (length < gdm::kPatternLengthBytes || !Fits(at, length, size)) return 1;
        at += length;
    }

    const unsigned samples = h.SampleCountMinus1 + 1u;
    if (!Fits(h.SampleHeadersOffset, uint64_t{samples} * gdm::kSampleHeaderBytes, size)) return 1;
    // Up to 256 lengths of 32 bits each are added, which can exceed 32 bits.
    uint64_t sample_bytes = 0;
    for (unsigned s = 0; s < samples; ++s) {
        const uint8_t* sh = data + h.SampleHeadersOffset + s * gdm::kSampleHeaderBytes;
        if (sh[gdm::sample_field::kFlags] & gdm::kSampleCompressed) return 5;
        sample_bytes += Get32(sh + gdm::sample_field::kLength);
    }
    if (!Fits(h.SampleDataOffset, sample_bytes, size)) return 1;

    // A length of zero means the part is absent, so its offset is not looked at.
    if (h.MessageLength && !Fits(h.MessageOffset, h.MessageLength, size)) return 1;
    if (h.ScrollyLength && !Fits(h.ScrollyOffset, h.ScrollyLength, size)) return 1;
    if (h.TextGraphicLength && !Fits(h.TextGraphicOffset, h.TextGraphicLength, size)) return 1;
    return 0;
}

}  // namespace zb
