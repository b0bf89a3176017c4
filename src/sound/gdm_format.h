// Layout of a GDM module file (little-endian), shared by the sound kit's reader and the data
// pack's writer so that both agree byte for byte.
//
//   header (157 bytes)  signatures, texts, channel map, tempo, and where the parts below lie
//   order table         one pattern number per order
//   patterns            back to back, each led by a length word that counts itself
//   sample headers      62 bytes each
//   sample data         8-bit unsigned PCM, samples back to back
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zb::gdm {

// Byte positions of the header fields.
namespace field {
inline constexpr size_t kSignature = 0x00;  // "GDM" FEh
inline constexpr size_t kTitle = 0x04;      // NUL-padded
inline constexpr size_t kMusician = 0x24;   // NUL-padded
inline constexpr size_t kEof = 0x44;        // 0D 0A 1A
inline constexpr size_t kFormatId = 0x47;   // "GMFS"
inline constexpr size_t kVersionMajor = 0x4B;
inline constexpr size_t kVersionMinor = 0x4C;
inline constexpr size_t kTrackerId = 0x4D;  // 2 bytes
inline constexpr size_t kTrackerMajor = 0x4F;
inline constexpr size_t kTrackerMinor = 0x50;
inline constexpr size_t kChannelMap = 0x51;  // one pan byte per channel
inline constexpr size_t kGlobalVolume = 0x71;
inline constexpr size_t kTempo = 0x72;
inline constexpr size_t kBpm = 0x73;
inline constexpr size_t kOriginFormat = 0x74;        // 2 bytes
inline constexpr size_t kOrderTableOffset = 0x76;    // 4 bytes
inline constexpr size_t kLastOrder = 0x7A;           // order count - 1
inline constexpr size_t kPatternOffset = 0x7B;       // 4 bytes
inline constexpr size_t kLastPattern = 0x7F;         // pattern count - 1
inline constexpr size_t kSampleHeaderOffset = 0x80;  // 4 bytes
inline constexpr size_t kSampleDataOffset = 0x84;    // 4 bytes
inline constexpr size_t kLastSample = 0x88;          // sample count - 1
inline constexpr size_t kMessageOffset = 0x89;       // 4 bytes
inline constexpr size_t kMessageLength = 0x8D;       // 4 bytes
inline constexpr size_t kScrollyOffset = 0x91;       // 4 bytes
inline constexpr size_t kScrollyLength = 0x95;       // 2 bytes
inline constexpr size_t kTextGraphicOffset = 0x97;   // 4 bytes
inline constexpr size_t kTextGraphicLength = 0x9B;   // 2 bytes
}  // namespace field

inline constexpr size_t kHeaderBytes = 157;
inline constexpr size_t kTitleBytes = 32;
inline constexpr size_t kMusicianBytes = 32;
inline constexpr int kChannels = 32;  // entries of the channel map

inline constexpr std::array<uint8_t, 4> kSignature = {'G', 'D', 'M', 0xFE};
inline constexpr std::array<uint8_t, 3> kEofMark = {0x0D, 0x0A, 0x1A};
inline constexpr std::array<uint8_t, 4> kFormatId = {'G', 'M', 'F', 'S'};

static_assert(field::kTitle == field::kSignature + kSignature.size());
static_assert(field::kMusician == field::kTitle + kTitleBytes);
static_assert(field::kEof == field::kMusician + kMusicianBytes);
static_assert(field::kFormatId == field::kEof + kEofMark.size());
static_assert(field::kVersionMajor == field::kFormatId + kFormatId.size());
static_assert(field::kGlobalVolume == field::kChannelMap + kChannels);
static_assert(field::kTextGraphicLength + 2 == kHeaderBytes);

// Channel map entries: 0..15 pan left to right, 16 surround, 255 the channel is unused.
inline constexpr uint8_t kPanSurround = 16;
inline constexpr uint8_t kChannelUnused = 255;

// Byte positions within a sample header.
namespace sample_field {
inline constexpr size_t kName = 0;       // NUL-padded
inline constexpr size_t kFileName = 32;  // NUL-padded
inline constexpr size_t kEmsHandle = 44;
inline constexpr size_t kLength = 45;     // 4 bytes
inline constexpr size_t kLoopBegin = 49;  // 4 bytes
inline constexpr size_t kLoopEnd = 53;    // 4 bytes
inline constexpr size_t kFlags = 57;
inline constexpr size_t kC4Rate = 58;  // 2 bytes, Hz
inline constexpr size_t kVolume = 60;  // 0..64
inline constexpr size_t kPan = 61;     // as the channel map; 255 none
}  // namespace sample_field

inline constexpr size_t kSampleHeaderBytes = 62;
inline constexpr size_t kSampleNameBytes = 32;
inline constexpr size_t kSampleFileNameBytes = 12;
static_assert(sample_field::kFileName == sample_field::kName + kSampleNameBytes);
static_assert(sample_field::kEmsHandle == sample_field::kFileName + kSampleFileNameBytes);
static_assert(sample_field::kPan + 1 == kSampleHeaderBytes);

// Sample flags.
inline constexpr uint8_t kSampleLoop = 0x01;
inline constexpr uint8_t kSample16Bit = 0x02;
inline constexpr uint8_t kSampleDefaultVolume = 0x04;
inline constexpr uint8_t kSampleDefaultPan = 0x08;
inline constexpr uint8_t kSampleCompressed = 0x10;  // LZW; no player decodes it
inline constexpr uint8_t kSampleStereo = 0x20;

// Patterns: a length word (counting itself), then 64 rows, each ended by kEndOfRow. An event
// is a channel byte, then the note and sample bytes when kEventNote is set, then effect and
// parameter byte pairs when kEventEffect is set.
inline constexpr int kRows = 64;
inline constexpr size_t kPatternLengthBytes = 2;
inline constexpr uint8_t kEndOfRow = 0x00;
inline constexpr uint8_t kEventChannelMask = 0x1F;
inline constexpr uint8_t kEventNote = 0x20;
inline constexpr uint8_t kEventEffect = 0x40;
// The effect byte: the effect number, another effect follows, and the slot in bits 6-7.
inline constexpr uint8_t kEffectMask = 0x1F;
inline constexpr uint8_t kEffectFollows = 0x20;

// Effect numbers.
enum class Effect : uint8_t {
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

// The note byte of an octave and a semitone 0..11 (C = 0): (octave << 4) | (semitone + 1).
constexpr uint8_t NoteByte(int octave, int semitone) {
    return static_cast<uint8_t>(((octave & 0x0F) << 4) | ((semitone % 12) + 1));
}

// Little-endian fields over the bytes of a module (bounds checked by the caller).
inline uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace zb::gdm
