// Interim empty pack until the generator lands.
#include "platform/pack.h"
namespace zb {
std::span<const PackFile> BuiltinPack() { return {}; }
}  // namespace zb
