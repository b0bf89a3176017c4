// The show's music, an original module in the GDM format.
#pragma once
#include <cstdint>
#include <vector>

namespace zb::packgen {

std::vector<uint8_t> MakeKvorGdm();

}  // namespace zb::packgen
