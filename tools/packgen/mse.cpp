// The six driver files of our sound kit. Each image carries the kit's fixed fields and, behind
// its entry-point table, the record of the virtual card it drives (see sound/mse_format.h).
#include "mse.h"

#include <algorithm>
#include <string_view>

#include "sound/mse_format.h"

namespace zb::packgen {

namespace {

struct DriverSpec {
    const char* file;
    const char* card_name;
    mse::CardRecord card;
};

// The arguments are positional, so the irq, dma and high_dma values in the table below must keep
// their order: all are plain bytes, and a swap would still compile. The operation and the voice
// limit, 32, are the same for every card.
mse::CardRecord Card(mse::Family family, uint8_t flags, uint16_t port, uint8_t irq, uint8_t dma,
                     uint8_t high_dma, uint16_t dma_mask, uint16_t max_rate, uint8_t bits,
                     uint8_t channels, uint8_t interpolation) {
    mse::CardRecord c;
    c.op = mse::EntryOp::InitCard;
    c.family = family;
    c.flags = flags;
    c.factory_port = port;
    c.factory_irq = irq;
    c.factory_dma = dma;
    c.factory_high_dma = high_dma;
    // Bit n stands for channel n: 0x000F sets bits 0 to 3, 0x00EF sets 0 to 3 and 5 to 7.
    c.dma_mask = dma_mask;
    c.max_rate = max_rate;
    c.bits = bits;
    c.channels = channels;
    c.interpolation = interpolation;
    c.max_voices = 32;
    return c;
}

void PutText(std::vector<uint8_t>& image, size_t offset, size_t bytes, std::string_view text) {
    // Copies no terminator and pads nothing: a shorter text relies on the image being zeroed
    // beforehand, a longer one is cut at the field's size.
    std::copy_n(text.begin(), std::min(bytes, text.size()), image.begin() + offset);
}

// Builds one file image: identification fields at fixed offsets, the entry table, the card record,
// then a one-byte record for each further entry. The size is a compile-time constant, so all the
// images are equally long and differ only in the card name and the card record.
std::vector<uint8_t> BuildImage(const DriverSpec& spec) {
    constexpr size_t kCardAt = mse::kEntryTableOffset + mse::kEntryCount * mse::kEntryBytes;
    constexpr size_t kSize = kCardAt + mse::kCardRecordBytes + (mse::kEntryCount - 1);
    std::vector<uint8_t> image(kSize, 0);
    PutText(image, mse::kBannerOffset, mse::kBannerBytes, "Zembrola sound kit driver\r\n\x1a");
    PutText(image, mse::kIdent1Offset, mse::kIdent1Bytes, mse::kIdent1);
    PutText(image, mse::kIdent2Offset, mse::kIdent2Bytes, mse::kIdent2);
    PutText(image, mse::kCardNameOffset, mse::kCardNameBytes, spec.card_name);
    mse::Put16(&image[mse::kImageSizeOffset], static_cast<uint16_t>(kSize));
    // Stores the highest entry index, not the number of entries.
    image[mse::kEntryCountOffset] = mse::kEntryCount - 1;
    // Entry 0 points at the card record, entries 1.. at one-byte records naming their operation.
    size_t record = kCardAt;
    for (int e = 0; e < mse::kEntryCount; ++e) {
        const size_t slot = mse::kEntryTableOffset + e * mse::kEntryBytes;
        mse::Put16(&image[slot], static_cast<uint16_t>(record));
        mse::Put16(&image[slot + 2], 0);  // segment: set by the loader
        if (e == 0) {
            mse::EncodeCard(spec.card, &image[record]);
            record += mse::kCardRecordBytes;
        } else {
            // Entry 1 lands at kCardAt + kCardRecordBytes, entry 2 one byte further, and the last
            // entry at byte kSize - 1, so this loop and kSize must change together.
            image[record++] = static_cast<uint8_t>(e);
        }
    }
    return image;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeDriverFiles() {
    using mse::Family;
    // DMA masks: the 8-bit cards take channels 0-3, the others 0-3 and 5-7 (4 is the cascade).
    const DriverSpec specs[] = {
        {"GUS.MSE", "Gravis Ultrasound",
         Card(Family::WaveTable, mse::kFixedRate, 0x240, 5, 3, 0xFF, 0x00EF, 44100, 16, 2, 2)},
        {"SB1X.MSE", "Sound Blaster 1.0",
         Card(Family::Sb1, 0, 0x220, 7, 1, 0xFF, 0x000F, 22050, 8, 1, 1)},
        {"SB2X.MSE", "Sound Blaster 2.0",
         Card(Family::Sb2, 0, 0x220, 7, 1, 0xFF, 0x000F, 44100, 8, 1, 1)},
        {"SBPRO.MSE", "Sound Blaster Pro",
         Card(Family::SbPro, 0, 0x220, 7, 1, 0xFF, 0x000F, 22050, 8, 2, 1)},
        {"SB16.MSE", "Sound Blaster 16",
         Card(Family::Sb16, 0, 0x220, 7, 1, 5, 0x00EF, 44100, 16, 2, 2)},
        {"PAS.MSE", "Pro Audio Spectrum",
         Card(Family::ProAudio, mse::kNeedsMvSound, 0x388, 7, 3, 0xFF, 0x00EF, 44100, 16, 2, 2)},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // The files come out in table order.
    for (const DriverSpec& spec : specs) files.emplace_back(spec.file, BuildImage(spec));
    return files;
}

}  // namespace zb::packgen
