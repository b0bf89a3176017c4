// Interim: replaced by the composition.
#include "tune.h"
namespace zb::packgen {
std::vector<uint8_t> MakeKvorGdm() { return {}; }
}  // namespace zb::packgen
