// The event log of --trace: one line per event, "<retrace> <event> <argument>", where
// <retrace> is the number of WaitRetrace calls made so far.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace zb {

struct Trace {
    std::FILE* file = nullptr;
    bool owns = false;
    bool frames = false;  // also log a hash of every composed frame
};

void TraceEvent(std::string_view event, std::string_view argument = {});
// The text screen's non-blank rows as "text-row R TEXT" lines (UTF-8), written before every mode set.
void TraceTextRows();

}  // namespace zb
