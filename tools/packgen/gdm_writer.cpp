/*
 * Turns a module description into file bytes by appending to one growing vector. WriteGdm starts
 * with a zeroed header, fills in what it already knows, then adds orders, patterns, sample headers
 * and sample data, noting where each part starts. Those positions go into the header last, because
 * a part's start depends on the size of the parts before it. Since the vector may move its storage
 * when it grows, positions that must outlive an append are kept as offsets, not pointers.
 */
#include "gdm_writer.h"

#include <algorithm>

namespace zb::packgen {
namespace {

void Put8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}

// A NUL-padded text field of exactly n bytes at `p` (longer texts are cut).
void PutText(uint8_t* p, const std::string& text, size_t n) {
    // A text of n or more characters fills the field and leaves no NUL at its end.
    for (size_t i = 0; i < n; ++i) p[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

template <size_t N>
void PutBytes(uint8_t* p, const std::array<uint8_t, N>& bytes) {
    std::copy(bytes.begin(), bytes.end(), p);
}

// Appends `n` zero bytes to `out` and returns where they start.
uint8_t* Grow(std::vector<uint8_t>& out, size_t n) {
    out.resize(out.size() + n);
    // The pointer holds only until the next append, which may reallocate the vector.
    return out.data() + out.size() - n;
}

void PutPattern(std::vector<uint8_t>& out, const GdmPattern& pattern) {
    const size_t start = out.size();
    Grow(out, gdm::kPatternLengthBytes);  // the length, set below
    for (const auto& row : pattern.rows) {
        for (int ch = 0; ch < gdm::kChannels; ++ch) {
            const GdmCell& cell = row[ch];
            // Either value alone makes a note event, and both bytes are then written, the missing
            // one as 0.
            const bool has_note = cell.note != 0 || cell.sample != 0;
            const bool has_fx = cell.effect != gdm::Effect::None;
            if (!has_note && !has_fx) continue;
            // The channel number shares this byte with the flags telling which fields follow. A
            // cell takes at most five bytes: this one, note, sample, effect and parameter.
            Put8(out, static_cast<uint8_t>(ch | (has_note ? gdm::kEventNote : 0) |
                                           (has_fx ? gdm::kEventEffect : 0)));
            if (has_note) {
                Put8(out, cell.note);
                Put8(out, cell.sample);
            }
            if (has_fx) {
                // One effect, in slot 0.
                Put8(out,
                     static_cast<uint8_t>(static_cast<uint8_t>(cell.effect) & gdm::kEffectMask));
                Put8(out, cell.param);
            }
        }
        // Written for empty rows too, since it is what separates one row from the next.
        Put8(out, gdm::kEndOfRow);
    }
    // The length counts its own field. A full pattern takes 64 * (32 * 5 + 1) = 10304 bytes plus
    // that field, so it fits 16 bits.
    gdm::Put16(out.data() + start, static_cast<uint16_t>(out.size() - start));
}

}  // namespace

void GdmSample::SetLoop(uint32_t begin) {
    flags |= gdm::kSampleLoop;
    loop_begin = begin;
    // Reads the size at the time of the call, so data must be filled first; 1000 bytes give 1001.
    loop_end = static_cast<uint32_t>(data.size()) + 1;
}

std::array<uint8_t, gdm::kChannels> GdmHeader::ChannelMap(const std::vector<uint8_t>& pans) {
    std::array<uint8_t, gdm::kChannels> map{};
    map.fill(gdm::kChannelUnused);
    // Pans past the last channel are ignored.
    for (size_t i = 0; i < pans.size() && i < map.size(); ++i) map[i] = pans[i];
    return map;
}

std::vector<uint8_t> WriteGdm(const GdmModule& module, GdmLayout* layout) {
    const GdmHeader& h = module.header;
    // At least one, because the header stores count - 1 in a byte: 256 is stored as 255, but 0
    // would wrap to 255 as well.
    const size_t order_count = std::clamp<size_t>(module.orders.size(), 1, 256);
    const size_t pattern_count = std::clamp<size_t>(module.patterns.size(), 1, 256);
    const size_t sample_count = std::clamp<size_t>(module.samples.size(), 1, 255);

    // Fields not set stay zero: no message, scrolly or text graphic. The four part offsets
    // are set once the parts are written.
    std::vector<uint8_t> out(gdm::kHeaderBytes, 0);
    {
        namespace f = gdm::field;
        uint8_t* p = out.data();
        PutBytes(p + f::kSignature, gdm::kSignature);
        PutText(p + f::kTitle, h.title, gdm::kTitleBytes);
        PutText(p + f::kMusician, h.musician, gdm::kMusicianBytes);
        PutBytes(p + f::kEof, gdm::kEofMark);
        PutBytes(p + f::kFormatId, gdm::kFormatId);
        p[f::kVersionMajor] = h.version_major;
        p[f::kVersionMinor] = h.version_minor;
        gdm::Put16(p + f::kTrackerId, h.tracker_id);
        p[f::kTrackerMajor] = h.tracker_major;
        p[f::kTrackerMinor] = h.tracker_minor;
        PutBytes(p + f::kChannelMap, h.channel_map);
        p[f::kGlobalVolume] = h.global_volume;
        p[f::kTempo] = h.tempo;
        p[f::kBpm] = h.bpm;
        gdm::Put16(p + f::kOriginFormat, h.origin_format);
        p[f::kLastOrder] = static_cast<uint8_t>(order_count - 1);
        p[f::kLastPattern] = static_cast<uint8_t>(pattern_count - 1);
        p[f::kLastSample] = static_cast<uint8_t>(sample_count - 1);
    }

    GdmLayout l;
    l.order_offset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < order_count; ++i) {
        // The index passes the end only when the list is empty; the single order then names
        // pattern 0, which is always written.
        Put8(out, i < module.orders.size() ? module.orders[i] : 0);
    }

    l.pattern_offset = static_cast<uint32_t>(out.size());
    static const GdmPattern kEmptyPattern{};
    for (size_t i = 0; i < pattern_count; ++i) {
        PutPattern(out, i < module.patterns.size() ? module.patterns[i] : kEmptyPattern);
    }

    static const GdmSample kEmptySample{};
    auto sample_at = [&](size_t i) -> const GdmSample& {
        return i < module.samples.size() ? module.samples[i] : kEmptySample;
    };
    l.sample_header_offset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < sample_count; ++i) {
        namespace f = gdm::sample_field;
        const GdmSample& s = sample_at(i);
        uint8_t* p = Grow(out, gdm::kSampleHeaderBytes);  // EMS handle 0
        PutText(p + f::kName, s.name, gdm::kSampleNameBytes);
        PutText(p + f::kFileName, s.file_name, gdm::kSampleFileNameBytes);
        // No position is stored per sample, so the data loop below must keep this order and these
        // lengths.
        gdm::Put32(p + f::kLength, static_cast<uint32_t>(s.data.size()));
        gdm::Put32(p + f::kLoopBegin, s.loop_begin);
        gdm::Put32(p + f::kLoopEnd, s.loop_end);
        p[f::kFlags] = s.flags;
        gdm::Put16(p + f::kC4Rate, s.c4_rate);
        p[f::kVolume] = s.volume;
        p[f::kPan] = s.pan;
    }

    l.sample_data_offset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < sample_count; ++i) {
        const GdmSample& s = sample_at(i);
        out.insert(out.end(), s.data.begin(), s.data.end());
    }
    l.size = static_cast<uint32_t>(out.size());

    gdm::Put32(out.data() + gdm::field::kOrderTableOffset, l.order_offset);
    gdm::Put32(out.data() + gdm::field::kPatternOffset, l.pattern_offset);
    gdm::Put32(out.data() + gdm::field::kSampleHeaderOffset, l.sample_header_offset);
    gdm::Put32(out.data() + gdm::field::kSampleDataOffset, l.sample_data_offset);
    if (layout != nullptr) *layout = l;
    return out;
}

}  // namespace zb::packgen
