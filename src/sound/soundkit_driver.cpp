// The kit's driver loader and the virtual card behind entry 0: the driver file is read through
// DOS, identified, its entry table bound to its memory block, and the card it describes is
// detected (the host's audio device) and initialised.
#include <algorithm>
#include <cstring>

#include "platform/audio.h"
#include "platform/dos.h"
#include "sound/soundkit.h"

namespace zb {

namespace {

constexpr uint16_t kOk = 0;
constexpr uint16_t kIrqFailure = 2;
constexpr uint16_t kDmaNotSupported = 4;
constexpr uint16_t kNoResponse = 6;
constexpr uint16_t kNoMixingMemory = 8;
constexpr uint16_t kBadIdentification = 10;
constexpr uint16_t kDiskReadFailure = 11;
constexpr uint16_t kNoMvSound = 12;

// A driver image's size is a 16-bit word: a file holding more than that from the image's start
// is no driver file.
constexpr uint32_t kMaxImageBytes = 0xFFFF;

// Reads the whole driver image; false when the file is missing, shorter than it says, or
// larger than any image can be.
bool ReadImage(std::string_view file_name, uint32_t start, std::vector<uint8_t>& image) {
    uint16_t err = kDosOk;
    const uint16_t handle = DosOpen(file_name, err);
    if (handle == 0) return false;
    bool ok = false;
    uint8_t size_word[2];
    const uint32_t file_bytes = DosFileSize(handle, err);
    const bool fits =
        err == kDosOk && (file_bytes <= start || file_bytes - start <= kMaxImageBytes);
    if (fits) DosSeek(handle, int64_t{start} + mse::kImageSizeOffset, 0, err);
    if (fits && err == kDosOk && DosRead(handle, size_word, 2, err) == 2) {
        const uint16_t size = mse::Get16(size_word);
        // The block is whole paragraphs; the bytes past the image stay zero.
        image.assign((size + 15u) / 16u * 16u, 0);
        DosSeek(handle, start, 0, err);
        ok = err == kDosOk && DosRead(handle, image.data(), size, err) == size && err == kDosOk;
        image.resize(size);
    }
    DosClose(handle);
    return ok;
}

bool Identified(const std::vector<uint8_t>& image) {
    if (image.size() < mse::kIdent2Offset + mse::kIdent2Bytes) return false;
    return std::memcmp(&image[mse::kIdent1Offset], mse::kIdent1.data(), mse::kIdent1Bytes) == 0 &&
           std::memcmp(&image[mse::kIdent2Offset], mse::kIdent2.data(), mse::kIdent2Bytes) == 0;
}

// Offset of entry `e`'s record, or -1 when the table or the record lies outside the image or
// the record is not the operation the entry stands for.
long EntryRecord(const std::vector<uint8_t>& image, int e, size_t record_bytes) {
    const size_t slot = mse::kEntryTableOffset + static_cast<size_t>(e) * mse::kEntryBytes;
    if (slot + mse::kEntryBytes > image.size()) return -1;
    const size_t at = mse::Get16(&image[slot]);
    if (at + record_bytes > image.size() || image[at] != e) return -1;
    return static_cast<long>(at);
}

// The rate the card mixes at for a rate setting in kHz.
int MixRate(const mse::CardRecord& card, uint8_t rate_setting) {
    if (card.flags & mse::kFixedRate) return card.max_rate;
    const int wanted = rate_setting <= 16 ? 11025 : rate_setting <= 33 ? 22050 : 44100;
    return std::min<int>(wanted, card.max_rate);
}

// Entry 0: detect and initialise the card.
uint16_t InitCard(SoundKitState& kit, const mse::CardRecord& card, uint8_t rate_setting,
                  uint8_t buffer_pages, uint16_t& port, uint8_t& irq, uint8_t& dma) {
    if (card.flags & mse::kNeedsMvSound) return kNoMvSound;  // no such DOS driver is resident
    if (buffer_pages == 0) return kNoMixingMemory;
    const bool known_filter = card.interpolation == 1 || card.interpolation == 2 ||
                              card.interpolation == 4 || card.interpolation == 8;
    if (card.channels < 1 || card.channels > 2 || (card.bits != 8 && card.bits != 16) ||
        card.max_rate < 4000 || !known_filter) {
        return kNoResponse;  // a card we cannot drive
    }
    CardConfig cfg;
    cfg.family = card.family;
    // Auto-detection finds the card at its factory setting; an explicit choice is taken as
    // the card's jumpers. Either must be a setting the card can have: a factory IRQ past 15
    // is not detected, a factory DMA channel the card cannot use is not supported.
    cfg.port = port == 0xFFFF ? card.factory_port : port;
    cfg.irq = irq == 0xFF ? card.factory_irq : irq;
    if (cfg.irq > 15) return kIrqFailure;
    cfg.high_dma = card.factory_high_dma;
    cfg.dma = dma == 0xFF ? card.factory_dma : dma;
    if (cfg.dma > 15 || !(card.dma_mask & (1u << cfg.dma))) return kDmaNotSupported;
    if (dma != 0xFF && dma >= 5) cfg.high_dma = dma;
    cfg.format.rate = MixRate(card, rate_setting);
    cfg.format.bits = card.bits;
    cfg.format.channels = card.channels;
    cfg.format.interpolation = card.interpolation;

    AudioDevice* device = HostAudio();
    if (!device || !device->Open(cfg.format.rate)) return kNoResponse;
    device->SetSource(nullptr);
    kit.device = device;
    kit.card = cfg;
    port = cfg.port;
    irq = cfg.irq;
    dma = cfg.dma;
    return kOk;
}

}  // namespace

uint16_t LoadSoundDriver(std::string_view file_name, uint32_t start, uint8_t rate_setting,
                         uint16_t buffer_bytes, uint16_t& port, uint8_t& irq, uint8_t& dma) {
    SoundKitState& kit = gSoundKit;
    UnloadSoundDriver();  // a new driver replaces the one loaded
    std::vector<uint8_t> image;
    if (!ReadImage(file_name, start, image)) return kDiskReadFailure;
    if (!Identified(image)) return kBadIdentification;

    if (image.size() <= mse::kEntryCountOffset) return kNoResponse;
    const int entries = image[mse::kEntryCountOffset] + 1;
    if (entries < mse::kEntryCount ||
        mse::kEntryTableOffset + static_cast<size_t>(entries) * mse::kEntryBytes > image.size()) {
        return kNoResponse;
    }
    // The block sits at the top of conventional memory, below its memory control block.
    const uint16_t segment = static_cast<uint16_t>(0xA000 - (image.size() + 15) / 16 - 1);
    for (int e = 0; e < entries; ++e) {
        mse::Put16(&image[mse::kEntryTableOffset + e * mse::kEntryBytes + 2], segment);
    }
    const long init = EntryRecord(image, 0, mse::kCardRecordBytes);
    if (init < 0) return kNoResponse;
    for (int e = 1; e < mse::kEntryCount; ++e) {
        if (EntryRecord(image, e, 1) < 0) return kNoResponse;
    }
    const mse::CardRecord card = mse::DecodeCard(&image[static_cast<size_t>(init)]);
    const uint16_t status =
        InitCard(kit, card, rate_setting, static_cast<uint8_t>(buffer_bytes >> 8), port, irq, dma);
    if (status != kOk) return status;
    kit.driver_image = std::move(image);
    kit.driver_segment = segment;
    kit.driver_loaded = true;
    return kOk;
}

void UnloadSoundDriver() {
    SoundKitState& kit = gSoundKit;
    if (!kit.driver_loaded) return;
    // Entry 1: the card goes quiet and its output is closed.
    if (kit.output_running) StopSoundOutput();
    if (kit.device) {
        kit.device->SetSource(nullptr);
        kit.device->Close();
    }
    kit.device = nullptr;
    kit.driver_image.clear();
    kit.driver_segment = 0;
    kit.card = CardConfig{};
    kit.driver_loaded = false;
}

bool DetectEms() {
    return gSoundKit.ems_manager_installed;
}

}  // namespace zb
