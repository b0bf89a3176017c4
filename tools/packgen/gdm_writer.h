// Builds a GDM module in memory. The layout written is the one both open players accept
// (libopenmpt and libxmp): format version 1.0, tracker 0, header, then the order table, the
// patterns, the sample headers and the 8-bit unsigned sample data, back to back.
//
// Everything in the header is a plain field, so a test can describe a module the players (or
// the sound kit) should refuse or treat specially: any channel map, version, origin format.
// Byte-level faults (bad signatures, offsets out of the file) are made by editing the
// serialised bytes at the offsets below.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zb::packgen {

// Byte offsets of the header fields in a serialised module.
namespace gdm_offset {
inline constexpr size_t kSignature = 0x00;  // "GDM" FEh
inline constexpr size_t kTitle = 0x04;
inline constexpr size_t kMusician = 0x24;
inline constexpr size_t kEof = 0x44;       // 0D 0A 1A
inline constexpr size_t kFormatId = 0x47;  // "GMFS"
inline constexpr size_t kVersionMajor = 0x4B;
inline constexpr size_t kVersionMinor = 0x4C;
inline constexpr size_t kTrackerId = 0x4D;
inline constexpr size_t kTrackerMajor = 0x4F;
inline constexpr size_t kTrackerMinor = 0x50;
inline constexpr size_t kChannelMap = 0x51;
inline constexpr size_t kGlobalVolume = 0x71;
inline constexpr size_t kTempo = 0x72;
inline constexpr size_t kBpm = 0x73;
inline constexpr size_t kOriginFormat = 0x74;
inline constexpr size_t kOrderTableOffset = 0x76;
inline constexpr size_t kLastOrder = 0x7A;
inline constexpr size_t kPatternOffset = 0x7B;
inline constexpr size_t kLastPattern = 0x7F;
inline constexpr size_t kSampleHeaderOffset = 0x80;
inline constexpr size_t kSampleDataOffset = 0x84;
inline constexpr size_t kLastSample = 0x88;
inline constexpr size_t kMessageOffset = 0x89;
inline constexpr size_t kMessageLength = 0x8D;
inline constexpr size_t kScrollyOffset = 0x91;
inline constexpr size_t kScrollyLength = 0x95;
inline constexpr size_t kTextGraphicOffset = 0x97;
inline constexpr size_t kTextGraphicLength = 0x9B;
inline constexpr size_t kHeaderSize = 157;
inline constexpr size_t kSampleHeaderSize = 62;
}  // namespace gdm_offset

inline constexpr uint8_t kGdmChannelUnused = 255;
inline constexpr uint8_t kGdmPanSurround = 16;
inline constexpr int kGdmRows = 64;
inline constexpr int kGdmChannels = 32;

// Sample flags.
inline constexpr uint8_t kGdmSampleLoop = 0x01;
inline constexpr uint8_t kGdmSample16Bit = 0x02;
inline constexpr uint8_t kGdmSampleDefaultVolume = 0x04;
inline constexpr uint8_t kGdmSampleDefaultPan = 0x08;

// Effect numbers (the cell's effect byte, slot 0).
enum class GdmFx : uint8_t {
    None = 0x00,
    PortaUp = 0x01,
    PortaDown = 0x02,
    TonePorta = 0x03,
    Vibrato = 0x04,
    TonePortaVolSlide = 0x05,
    VibratoVolSlide = 0x06,
    Tremolo = 0x07,
    Tremor = 0x08,
    SampleOffset = 0x09,
    VolumeSlide = 0x0A,
    JumpToOrder = 0x0B,
    SetVolume = 0x0C,
    PatternBreak = 0x0D,
    Extended = 0x0E,
    SetSpeed = 0x0F,
    Arpeggio = 0x10,
    Retrigger = 0x12,
    GlobalVolume = 0x13,
    FineVibrato = 0x14,
    Special = 0x1E,
    SetBpm = 0x1F,
};

// Note byte for an octave and a semitone 0..11 (C = 0).
constexpr uint8_t GdmNote(int octave, int semitone) {
    return static_cast<uint8_t>(((octave & 0x0F) << 4) | ((semitone % 12) + 1));
}

// One cell. note 0 = no note, sample 0 = no sample (1-based otherwise); effect None = no effect.
struct GdmCell {
    uint8_t note = 0;
    uint8_t sample = 0;
    GdmFx effect = GdmFx::None;
    uint8_t param = 0;
};

// 64 rows of 32 channels; rows[row][channel].
struct GdmPattern {
    std::array<std::array<GdmCell, kGdmChannels>, kGdmRows> rows{};

    GdmCell& At(int row, int channel) { return rows.at(row).at(channel); }
    const GdmCell& At(int row, int channel) const { return rows.at(row).at(channel); }
};

struct GdmSample {
    std::string name;       // up to 32 bytes
    std::string file_name;  // up to 12 bytes
    uint32_t loop_begin = 0;
    uint32_t loop_end = 0;  // as stored; see SetLoop
    uint8_t flags = kGdmSampleDefaultVolume;
    uint16_t c4_rate = 8363;
    uint8_t volume = 64;        // 0..64
    uint8_t pan = 255;          // 0..15, 16 surround, 255 none
    std::vector<uint8_t> data;  // unsigned 8-bit PCM (80h = silence)

    // Loops [begin, end of the sample): sets the loop flag and stores the end as length + 1,
    // which both players read as "through the last byte".
    void SetLoop(uint32_t begin);
};

struct GdmHeader {
    std::string title;     // up to 32 bytes
    std::string musician;  // up to 32 bytes
    uint8_t version_major = 1;
    uint8_t version_minor = 0;
    uint16_t tracker_id = 0;
    uint8_t tracker_major = 0;
    uint8_t tracker_minor = 0;
    std::array<uint8_t, kGdmChannels> channel_map = FourChannelMap();
    uint8_t global_volume = 64;
    uint8_t tempo = 6;
    uint8_t bpm = 125;
    uint16_t origin_format = 3;  // S3M

    // Channels 0..count-1 used with the given pans, the rest 255.
    static std::array<uint8_t, kGdmChannels> ChannelMap(const std::vector<uint8_t>& pans);
    static std::array<uint8_t, kGdmChannels> FourChannelMap() { return ChannelMap({3, 12, 12, 3}); }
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
