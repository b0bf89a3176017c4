// The six sound-driver files of our sound kit ("GUS.MSE" .. "PAS.MSE").
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zb::packgen {

// File name (upper case, no folder) and contents of every driver file.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeDriverFiles();

}  // namespace zb::packgen
