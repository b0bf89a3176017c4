// Fuzzes the saved-run reader (--replay) with the input as the file's text. Checks: no access
// outside the input (sanitizers); a run that parses is written out (FormatSavedRun) and reads
// back the same; a refusal names a line of the text and says why, and the reason quotes
// nothing that could act on a terminal (no C0 control byte, no DEL).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_machine.h"
#include "session/saved_run.h"

using namespace zb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t lines = 1;
    for (char c : text) lines += c == '\n';

    size_t line = 0;
    std::string error;
    const auto run = ParseSavedRun(text, line, error);
    if (run) {
        const std::string again = FormatSavedRun(*run, "fuzz");
        size_t again_line = 0;
        std::string again_error;
        const auto reread = ParseSavedRun(again, again_line, again_error);
        fuzz::Check(reread && *reread == *run);
    } else {
        fuzz::Check(!error.empty() && line >= 1 && line <= lines);
        for (const char c : error) {
            const auto b = static_cast<unsigned char>(c);
            fuzz::Check(b >= 0x20 && b != 0x7F);
        }
    }
    return 0;
}
