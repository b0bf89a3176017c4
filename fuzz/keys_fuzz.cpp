// Fuzzes the command line's lists with the input as the text: the key script of --keys and the
// frame list of --dump-range. Checks: no access outside the input (sanitizers); a list that
// parses has exactly one key or range per comma-separated item and reads back the same when
// written out again, ranges have A <= B; a refusal says why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_machine.h"
#include "session/keyscript.h"

using namespace zb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    size_t items = list.empty() ? 0 : 1;
    for (char c : list) items += c == ',';

    std::string error;
    const auto script = ParseKeyScript(list, error);
    if (script) {
        fuzz::Check(script->initial.size() + script->timed.size() == items);
        std::string again_error;
        const auto again = ParseKeyScript(FormatKeyScript(*script), again_error);
        fuzz::Check(again && *again == *script);
    } else {
        fuzz::Check(error.find("--keys") != std::string::npos);
    }

    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    if (ParseFrameRanges(list, ranges)) {
        fuzz::Check(ranges.size() == items);
        std::string again;
        for (const auto& [a, b] : ranges) {
            fuzz::Check(a <= b);
            if (!again.empty()) again += ',';
            again += std::to_string(a) + '-' + std::to_string(b);
        }
        std::vector<std::pair<uint64_t, uint64_t>> reread;
        fuzz::Check(ParseFrameRanges(again, reread) && reread == ranges);
    } else {
        fuzz::Check(list.empty() || ranges.empty() || ranges.size() < items);
    }
    return 0;
}
