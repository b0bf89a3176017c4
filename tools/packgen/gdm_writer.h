// Builds a GDM module in memory. The layout written is the one both open players accept
// (libopenmpt and libxmp): format version 1.0, tracker 0, header, then the order table, the
// patterns, the sample headers and the 8-bit unsigned sample data, back to back.
//
// Everything in the header is a plain field, so a test can describe a module the players (or
// the sound kit) should refuse or treat specially: any channel map, version, origin format.
// Byte-level faults (bad signatures, offsets out of the file) are made by editing the
// serialised bytes at the offsets of sound/gdm_format.h.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/gdm_format.h"

namespace zb::packgen {

// One cell. note 0 = no note, sample 0 = no sample (1-based otherwise); effect None = no effect.
struct GdmCell {
    uint8_t note = 0;
    uint8_t sample = 0;
    gdm::Effect effect = gdm::Effect::None;
    uint8_t param = 0;
};

// 64 rows of 32 channels; rows[row][channel].
struct GdmPattern {
    std::array<std::array<GdmCell, gdm::kChannels>, gdm::kRows> rows{};

    GdmCell& At(int row, int channel) { return rows.at(row).at(channel); }
    const GdmCell& At(int row, int channel) const { return rows.at(row).at(channel); }
};

struct GdmSample {
    std::string name;       // up to gdm::kSampleNameBytes
    std::string file_name;  // up to gdm::kSampleFileNameBytes
    uint32_t loop_begin = 0;
    uint32_t loop_end = 0;  // as stored; see SetLoop
    uint8_t flags = gdm::kSampleDefaultVolume;
    uint16_t c4_rate = 8363;
    uint8_t volume = 64;        // 0..64
    uint8_t pan = 255;          // 0..15, 16 surround, 255 none
    std::vector<uint8_t> data;  // unsigned 8-bit PCM (80h = silence)

    // Loops [begin, end of the sample): sets the loop flag and stores the end as length + 1,
    // which both players read as "through the last byte".
    void SetLoop(uint32_t begin);
};

struct GdmHeader {
    std::string title;     // up to gdm::kTitleBytes
    std::string musician;  // up to gdm::kMusicianBytes
    uint8_t version_major = 1;
    uint8_t version_minor = 0;
    uint16_t tracker_id = 0;
    uint8_t tracker_major = 0;
    uint8_t tracker_minor = 0;
    std::array<uint8_t, gdm::kChannels> channel_map = FourChannelMap();
    uint8_t global_volume = 64;
    uint8_t tempo = 6;
    uint8_t bpm = 125;
    uint16_t origin_format = 3;  // S3M

    // Channels 0..count-1 used with the given pans, the rest 255.
    static std::array<uint8_t, gdm::kChannels> ChannelMap(const std::vector<uint8_t>& pans);
    static std::array<uint8_t, gdm::kChannels> FourChannelMap() {
        return ChannelMap({3, 12, 12, 3});
    }
};

struct GdmModule {
    GdmHeader header;
    std::vector<uint8_t> orders;       // pattern numbers, 1..256 entries
    std::vector<GdmPattern> patterns;  // 1..256
    std::vector<GdmSample> samples;    // 1..255
};

// Where the parts of a serialised module landed.
struct GdmLayout {
    uint32_t order_offset = 0;
    uint32_t pattern_offset = 0;
    uint32_t sample_header_offset = 0;
    uint32_t sample_data_offset = 0;
    uint32_t size = 0;
};

// Serialises the module. Counts outside the ranges above are clamped to what the format can
// hold (an empty list is written as one empty order, pattern or sample).
std::vector<uint8_t> WriteGdm(const GdmModule& module, GdmLayout* layout = nullptr);

}  // namespace zb::packgen
