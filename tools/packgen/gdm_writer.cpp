#include "gdm_writer.h"

#include <algorithm>

namespace zb::packgen {
namespace {

void Put8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Poke16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Poke32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A NUL-padded text field of exactly n bytes.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void PutPattern(std::vector<uint8_t>& out, const GdmPattern& pattern) {
    const size_t start = out.size();
    Put16(out, 0);  // length, patched below
    for (const auto& row : pattern.rows) {
        for (int ch = 0; ch < kGdmChannels; ++ch) {
            const GdmCell& cell = row[ch];
            const bool has_note = cell.note != 0 || cell.sample != 0;
            const bool has_fx = cell.effect != GdmFx::None;
            if (!has_note && !has_fx) continue;
            Put8(out, static_cast<uint8_t>(ch | (has_note ? 0x20 : 0) | (has_fx ? 0x40 : 0)));
            if (has_note) {
                Put8(out, cell.note);
                Put8(out, cell.sample);
            }
            if (has_fx) {
                Put8(out,
                     static_cast<uint8_t>(static_cast<uint8_t>(cell.effect) & 0x1F));  // slot 0
                Put8(out, cell.param);
            }
        }
        Put8(out, 0);  // end of row
    }
    Poke16(out, start, static_cast<uint16_t>(out.size() - start));
}

}  // namespace

void GdmSample::SetLoop(uint32_t begin) {
    flags |= kGdmSampleLoop;
    loop_begin = begin;
    loop_end = static_cast<uint32_t>(data.size()) + 1;
}

std::array<uint8_t, kGdmChannels> GdmHeader::ChannelMap(const std::vector<uint8_t>& pans) {
    std::array<uint8_t, kGdmChannels> map{};
    map.fill(kGdmChannelUnused);
    for (size_t i = 0; i < pans.size() && i < map.size(); ++i) map[i] = pans[i];
    return map;
}

std::vector<uint8_t> WriteGdm(const GdmModule& module, GdmLayout* layout) {
    const GdmHeader& h = module.header;
    const size_t order_count = std::clamp<size_t>(module.orders.size(), 1, 256);
    const size_t pattern_count = std::clamp<size_t>(module.patterns.size(), 1, 256);
    const size_t sample_count = std::clamp<size_t>(module.samples.size(), 1, 255);

    std::vector<uint8_t> out;
    out.reserve(gdm_offset::kHeaderSize);
    PutText(out, "GDM\xFE", 4);
    PutText(out, h.title, 32);
    PutText(out, h.musician, 32);
    PutText(out, "\x0D\x0A\x1A", 3);
    PutText(out, "GMFS", 4);
    Put8(out, h.version_major);
    Put8(out, h.version_minor);
    Put16(out, h.tracker_id);
    Put8(out, h.tracker_major);
    Put8(out, h.tracker_minor);
    out.insert(out.end(), h.channel_map.begin(), h.channel_map.end());
    Put8(out, h.global_volume);
    Put8(out, h.tempo);
    Put8(out, h.bpm);
    Put16(out, h.origin_format);
    Put32(out, 0);  // order table offset
    Put8(out, static_cast<uint8_t>(order_count - 1));
    Put32(out, 0);  // pattern offset
    Put8(out, static_cast<uint8_t>(pattern_count - 1));
    Put32(out, 0);  // sample headers
    Put32(out, 0);  // sample data
    Put8(out, static_cast<uint8_t>(sample_count - 1));
    Put32(out, 0);  // message offset, length
    Put32(out, 0);
    Put32(out, 0);  // scrolly offset, length
    Put16(out, 0);
    Put32(out, 0);  // text graphic offset, length
    Put16(out, 0);

    GdmLayout l;
    l.order_offset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < order_count; ++i) {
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
        const GdmSample& s = sample_at(i);
        PutText(out, s.name, 32);
        PutText(out, s.file_name, 12);
        Put8(out, 0);  // EMS handle
        Put32(out, static_cast<uint32_t>(s.data.size()));
        Put32(out, s.loop_begin);
        Put32(out, s.loop_end);
        Put8(out, s.flags);
        Put16(out, s.c4_rate);
        Put8(out, s.volume);
        Put8(out, s.pan);
    }

    l.sample_data_offset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < sample_count; ++i) {
        const GdmSample& s = sample_at(i);
        out.insert(out.end(), s.data.begin(), s.data.end());
    }
    l.size = static_cast<uint32_t>(out.size());

    Poke32(out, gdm_offset::kOrderTableOffset, l.order_offset);
    Poke32(out, gdm_offset::kPatternOffset, l.pattern_offset);
    Poke32(out, gdm_offset::kSampleHeaderOffset, l.sample_header_offset);
    Poke32(out, gdm_offset::kSampleDataOffset, l.sample_data_offset);
    if (layout != nullptr) *layout = l;
    return out;
}

}  // namespace zb::packgen
