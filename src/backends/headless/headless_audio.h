// The headless sound output: it renders its source in step with virtual time, exactly as many
// sample frames as the time since Open holds, and writes them to a WAV file when given a path.
#pragma once
#include <memory>
#include <string>

#include "platform/audio.h"

namespace zb {

// `wav_path` empty: render and discard.
std::unique_ptr<AudioDevice> MakeHeadlessAudioDevice(const std::string& wav_path);

}  // namespace zb
