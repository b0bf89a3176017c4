// The sound kit's module player on libopenmpt.
#pragma once

namespace zb {

// Registers the libopenmpt player with the sound kit (call once at start-up).
void InstallOpenMptBridge();

}  // namespace zb
