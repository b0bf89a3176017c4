// Writes the pack as files and as the sources that compile it into the program: an assembly
// file that includes every file with .incbin, and a C++ table of zb::BuiltinPack().
#pragma once
#include <filesystem>
#include <vector>

#include "pack.h"

namespace zb::packgen {

// Writes every entry under `dir` (folders created as needed). Throws on I/O failure.
void WritePackFiles(const std::vector<PackEntry>& pack, const std::filesystem::path& dir);
// `dir` is where WritePackFiles put the files; the assembly names them by absolute path.
void WriteEmbedSources(const std::vector<PackEntry>& pack, const std::filesystem::path& dir,
                       const std::filesystem::path& asm_file,
                       const std::filesystem::path& index_file);

}  // namespace zb::packgen
