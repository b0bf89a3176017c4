// The whole data pack: the pictures, the music and the sound-driver files, by path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "pictures.h"

namespace zb::packgen {

struct PackEntry {
    std::string path;  // forward slashes: "kvor.GDM", "stuff/storm.pcx"
    std::vector<uint8_t> data;
};

struct PackPictures {
    Picture storm, presents, logo, ripple, swap, end;
    Greetings greetings;
};

PackPictures MakePackPictures();
std::vector<PackEntry> MakePack(const PackPictures& pics);

}  // namespace zb::packgen
