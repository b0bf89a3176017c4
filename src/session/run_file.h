// Writing a saved run (--save-run, the save-run command) so that a failed write never destroys
// the file that was there: the text goes to a temporary beside it, flushed and checked, then
// replaces it by a rename.
#pragma once
#include <string>
#include <string_view>

#include "session/saved_run.h"

namespace zb {

// Writes `text` to `path` through a temporary and a rename; "" or why it failed (the old file,
// if any, is then untouched and no temporary is left).
std::string ReplaceFileWith(const std::string& path, std::string_view text);

// The saved run's text (FormatSavedRun) written by ReplaceFileWith; "" or why it failed (a run
// that passes the size a saved run may hold is not written).
std::string WriteSavedRun(const std::string& path, const SavedRun& run, std::string_view version);

}  // namespace zb
