// The GDM module header as the sound kit reads it, and the kit's check that a module's
// offsets and counts fit the file before it is handed to the player.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "sound/gdm_format.h"

namespace zb {

struct GdmHeader {
    std::array<uint8_t, gdm::kSignature.size()> Signature{};
    std::array<uint8_t, gdm::kTitleBytes> Title{};
    std::array<uint8_t, gdm::kMusicianBytes> Musician{};
    std::array<uint8_t, gdm::kEofMark.size()> Eof{};
    std::array<uint8_t, gdm::kFormatId.size()> FormatId{};
    uint8_t FormatMajor = 0, FormatMinor = 0;
    uint16_t TrackerId = 0;
    uint8_t TrackerMajor = 0, TrackerMinor = 0;
    std::array<uint8_t, gdm::kChannels> PanMap{};  // gdm::kChannelUnused: not used
    uint8_t MasterVolume = 0;
    uint8_t Tempo = 0;
    uint8_t Bpm = 0;
    uint16_t OriginalFormat = 0;
    uint32_t OrdersOffset = 0;
    uint8_t OrderCountMinus1 = 0;
    uint32_t PatternsOffset = 0;
    uint8_t PatternCountMinus1 = 0;
    uint32_t SampleHeadersOffset = 0;
    uint32_t SampleDataOffset = 0;
    uint8_t SampleCountMinus1 = 0;
    uint32_t MessageOffset = 0, MessageLength = 0;
    uint32_t ScrollyOffset = 0;
    uint16_t ScrollyLength = 0;
    uint32_t TextGraphicOffset = 0;
    uint16_t TextGraphicLength = 0;
};

// Reads the header and checks the module against the file it came from (`data`, `size`
// bytes from the module's start). Returns the kit's module status: 0 fits, 1 corrupt (an
// offset, count or length outside the file), 3 bad signatures, 5 compressed samples. The
// header is filled as far as it could be read.
uint16_t CheckGdm(const uint8_t* data, size_t size, GdmHeader& header);

}  // namespace zb
