/*
 * Builds the pack in two steps: the pictures are drawn into one struct, then encoded under their
 * paths next to the music and driver files. PCX output passes a size check that throws, so one
 * oversized picture stops the whole build; BMP output has no such check. Some pictures go out in
 * both formats from the same pixels and palette.
 */
#include "pack.h"

#include "bmp_writer.h"
#include "mse.h"
#include "pcx_writer.h"
#include "tune.h"

#include <stdexcept>

namespace zb::packgen {
namespace {

// The show's PCX reader takes at most 64000 bytes of compressed pixels.
std::vector<uint8_t> Pcx(const std::string& name, const Indexed& img, const Pal6& pal) {
    std::vector<uint8_t> f = EncodePcx(img, pal);
    // 897 is what EncodePcx adds around the runs: a 128-byte header, the marker byte and 768
    // palette bytes. Exactly 64000 still passes.
    if (f.size() - 897 > 64000) {
        throw std::runtime_error(name + ": compressed pixels exceed 64000 bytes");
    }
    return f;
}

}  // namespace

PackPictures MakePackPictures() {
    PackPictures p;
    p.storm = MakeStorm();
    p.presents = MakePresents();
    p.logo = MakeLogo();
    p.greetings = MakeGreetings();
    p.ripple = MakeRipplePicture();
    p.swap = MakeSwap();
    // Needs p.swap already filled: its pixels decide which palette entries the end picture may
    // use.
    p.end = MakeEnd(p.swap);
    return p;
}

std::vector<PackEntry> MakePack(const PackPictures& p) {
    std::vector<PackEntry> pack;
    auto pcx = [&](const std::string& path, const Indexed& img, const Pal6& pal) {
        pack.push_back({path, Pcx(path, img, pal)});
    };
    auto bmp = [&](const std::string& path, const Picture& pic) {
        pack.push_back({path, EncodeBmp(pic.img, pic.pal)});
    };
    pack.push_back({"kvor.GDM", MakeKvorGdm()});
    for (auto& [name, data] : MakeDriverFiles()) pack.push_back({"stuff/" + name, data});
    pcx("stuff/storm.pcx", p.storm.img, p.storm.pal);
    bmp("stuff/storm.bmp", p.storm);
    bmp("stuff/presents.bmp", p.presents);
    pcx("stuff/logo.pcx", p.logo.img, p.logo.pal);
    bmp("stuff/logo.bmp", p.logo);
    const Greetings& g = p.greetings;
    pcx("stuff/greetz.pcx", g.background, g.pal);
    for (int i = 0; i < 5; ++i)
        pcx("stuff/greetz" + std::to_string(i + 1) + ".pcx", g.texts[i], g.pal);
    pcx("stuff/empty.pcx", Indexed(320, 200, 0), g.pal);
    pcx("stuff/pic.pcx", p.ripple.img, p.ripple.pal);
    bmp("stuff/swap.bmp", p.swap);
    bmp("stuff/end.bmp", p.end);
    return pack;
}

}  // namespace zb::packgen
