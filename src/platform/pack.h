// The built-in data pack: every file the show reads, generated at build time.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace zb {

struct PackFile {
    std::string_view path;  // forward slashes, as the generator names them ("stuff/storm.pcx")
    std::span<const uint8_t> data;
};

std::span<const PackFile> BuiltinPack();

}  // namespace zb
