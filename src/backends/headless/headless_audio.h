// The headless sound output: it renders its source in step with virtual time, exactly as many
// sample frames as the time since Open holds, and writes them to a WAV file when given a path.
#pragma once
#include <memory>
#include <string>

#include "platform/audio.h"

namespace zb {

// `wav_path` empty: render and discard. Otherwise the WAV file is created at once (valid and
// empty until the device opens); when it cannot be created or written, the failure is reported
// to the machine (OutputFailed) and the device goes on without it.
std::unique_ptr<AudioDevice> MakeHeadlessAudioDevice(const std::string& wav_path);

}  // namespace zb
