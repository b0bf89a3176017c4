// Layout of our sound kit's driver files (".MSE"). The fixed fields are where every kit driver
// keeps them; the rest of the image is ours: after the entry-point table come the records the
// entry points address. Entry 0's record describes the virtual card the driver detects and
// initialises; the other entries carry the number of the kit operation they serve.
//
//   0    44  banner text, NUL-padded
//   44   14  first identification text
//   65   21  second identification text
//   86   45  card name, NUL-padded
//   131  2   image size in bytes (little-endian)
//   147  1   number of entry points minus one
//   168  4n  entry-point table: far pointers (offset word, segment word)
//   ...      entry records
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zb::mse {

constexpr size_t kBannerOffset = 0;
constexpr size_t kBannerBytes = 44;
constexpr size_t kIdent1Offset = 44;
constexpr size_t kIdent1Bytes = 14;
constexpr size_t kIdent2Offset = 65;
constexpr size_t kIdent2Bytes = 21;
constexpr size_t kCardNameOffset = 86;
constexpr size_t kCardNameBytes = 45;
constexpr size_t kImageSizeOffset = 131;
constexpr size_t kEntryCountOffset = 147;
constexpr size_t kEntryTableOffset = 168;
constexpr size_t kEntryBytes = 4;

// The kit's identification texts; a driver file must carry both byte for byte.
constexpr std::string_view kIdent1 = "Zembrola MSE 1";
constexpr std::string_view kIdent2 = "Virtual Sound Kit 1.0";
static_assert(kIdent1.size() == kIdent1Bytes && kIdent2.size() == kIdent2Bytes);
static_assert(kIdent2Offset == kIdent1Offset + kIdent1Bytes + 7);

// What each entry point does; the first byte of every entry record.
enum class EntryOp : uint8_t {
    InitCard = 0,
    ShutDownCard = 1,
    StartOutput = 2,
    StopOutput = 3,
    StartPlayback = 4,
};
constexpr int kEntryCount = 5;

enum class Family : uint8_t {
    WaveTable = 1,  // Gravis Ultrasound
    Sb1 = 2,        // Sound Blaster 1.0
    Sb2 = 3,        // Sound Blaster 2.0
    SbPro = 4,      // Sound Blaster Pro
    Sb16 = 5,       // Sound Blaster 16
    ProAudio = 6,   // Pro Audio Spectrum
};

// Card flags.
constexpr uint8_t kNeedsMvSound = 0x01;  // the card's own DOS driver must be resident
constexpr uint8_t kFixedRate = 0x02;     // mixes at max_rate whatever rate is asked for

// Entry 0's record: the virtual card. Little-endian fields at these offsets from the record.
struct CardRecord {
    EntryOp op = EntryOp::InitCard;
    Family family = Family::Sb1;
    uint8_t flags = 0;
    uint16_t factory_port = 0x220;
    uint8_t factory_irq = 7;
    uint8_t factory_dma = 1;
    uint8_t factory_high_dma = 0xFF;  // 16-bit channel, FFh: none
    uint16_t dma_mask = 0x000F;       // bit n: DMA channel n can be jumpered
    uint16_t max_rate = 22050;        // Hz
    uint8_t bits = 8;                 // output resolution: 8 or 16
    uint8_t channels = 1;             // 1 mono, 2 stereo
    uint8_t interpolation = 1;        // resampling filter taps: 1 nearest, 2 linear
    uint8_t max_voices = 32;
};
constexpr size_t kCardRecordBytes = 17;

// Reads and writes the card record over the bytes of an image (bounds checked by the caller).
inline uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline CardRecord DecodeCard(const uint8_t* p) {
    CardRecord c;
    c.op = static_cast<EntryOp>(p[0]);
    c.family = static_cast<Family>(p[1]);
    c.flags = p[2];
    c.factory_port = Get16(p + 3);
    c.factory_irq = p[5];
    c.factory_dma = p[6];
    c.factory_high_dma = p[7];
    c.dma_mask = Get16(p + 8);
    c.max_rate = Get16(p + 10);
    c.bits = p[12];
    c.channels = p[13];
    c.interpolation = p[14];
    c.max_voices = p[15];
    // p[16] reserved
    return c;
}

inline void EncodeCard(const CardRecord& c, uint8_t* p) {
    p[0] = static_cast<uint8_t>(c.op);
    p[1] = static_cast<uint8_t>(c.family);
    p[2] = c.flags;
    Put16(p + 3, c.factory_port);
    p[5] = c.factory_irq;
    p[6] = c.factory_dma;
    p[7] = c.factory_high_dma;
    Put16(p + 8, c.dma_mask);
    Put16(p + 10, c.max_rate);
    p[12] = c.bits;
    p[13] = c.channels;
    p[14] = c.interpolation;
    p[15] = c.max_voices;
    p[16] = 0;
}

}  // namespace zb::mse
