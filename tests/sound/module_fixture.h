// Small GDM modules for the sound tests, written with the data-pack generator's GDM writer.
#pragma once
#include <cstdint>
#include <vector>

#include "gdm_writer.h"

namespace zb::test {

// A looped square-wave sample played on every one of `channels` channels, channels alternating
// left and right.
inline packgen::GdmModule TestModule(int channels) {
    packgen::GdmModule m;
    std::vector<uint8_t> pans;
    for (int c = 0; c < channels; ++c) pans.push_back(c % 2 ? 12 : 3);
    m.header.channel_map = packgen::GdmHeader::ChannelMap(pans);
    packgen::GdmSample s;
    s.name = "square";
    for (int i = 0; i < 64; ++i) s.data.push_back(i < 32 ? 0x30 : 0xD0);
    s.SetLoop(0);
    m.samples.push_back(s);
    packgen::GdmPattern p;
    for (int c = 0; c < channels; ++c) {
        for (int row = 0; row < gdm::kRows; row += 8) {
            p.At(row, c) = packgen::GdmCell{gdm::NoteByte(4, (row / 8 + c) % 12), 1};
        }
    }
    m.patterns.push_back(p);
    m.orders = {0};
    return m;
}

inline std::vector<uint8_t> TestModuleBytes(int channels, packgen::GdmLayout* layout = nullptr) {
    return packgen::WriteGdm(TestModule(channels), layout);
}

}  // namespace zb::test
