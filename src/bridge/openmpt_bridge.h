// The sound kit's module player on libopenmpt.
#pragma once
#include <string>

namespace zb {

// Registers the libopenmpt player with the sound kit (call once at start-up).
void InstallOpenMptBridge();
// The version of the libopenmpt the program runs with ("0.6.9").
std::string OpenMptVersion();

}  // namespace zb
