// Fuzzes the window's settings file with the input as its text. Checks: no access outside the
// input (sanitizers); every value read is in its range; the warnings are few, short and
// printable ASCII; the settings read write out as a text that reads back the same, without a
// warning.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_machine.h"
#include "session/settings.h"

using namespace zb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedSettings read = ParseSettings(text);
    const Settings& s = read.settings;
    if (s.volume_percent) fuzz::Check(*s.volume_percent >= 0 && *s.volume_percent <= 100);
    if (s.scale) fuzz::Check(*s.scale >= 1 && *s.scale <= 16);
    if (s.menus) fuzz::Check(!s.menus->empty() && s.menus->size() <= 4);
    fuzz::Check(read.warnings.size() <= kMaxSettingsWarnings + 1);
    for (const std::string& warning : read.warnings) {
        fuzz::Check(warning.size() < 256);
        for (char c : warning) fuzz::Check(c >= 0x20 && c < 0x7F);
    }
    const ParsedSettings again = ParseSettings(FormatSettings(s));
    fuzz::Check(again.settings == s && again.warnings.empty());
    return 0;
}
