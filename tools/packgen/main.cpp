// zembrola-packgen: makes the show's data pack from code. --out DIR writes it as files,
// --preview FILE.png draws a contact sheet of the pictures, and --asm/--index write the sources
// that compile the pack into the program.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "embed.h"
#include "pack.h"
#include "preview.h"

int main(int argc, char** argv) {
    CLI::App app{"Generates the zembrola data pack"};
    std::string out_dir, preview, asm_file, index_file;
    app.add_option("--out", out_dir, "write every file of the pack under DIR");
    app.add_option("--preview", preview, "write a contact sheet of the pictures (PNG)");
    app.add_option("--asm", asm_file, "write an assembly file embedding the pack (needs --out)");
    app.add_option("--index", index_file, "write the C++ table of the embedded pack (needs --asm)");
    CLI11_PARSE(app, argc, argv);
    if ((!asm_file.empty() || !index_file.empty()) &&
        (out_dir.empty() || asm_file.empty() || index_file.empty())) {
        std::fprintf(stderr, "--asm and --index go together, with --out\n");
        return 2;
    }
    try {
        const zb::packgen::PackPictures pics = zb::packgen::MakePackPictures();
        const auto pack = zb::packgen::MakePack(pics);
        if (!out_dir.empty()) zb::packgen::WritePackFiles(pack, out_dir);
        if (!asm_file.empty()) zb::packgen::WriteEmbedSources(pack, out_dir, asm_file, index_file);
        if (!preview.empty()) zb::packgen::WritePreview(pics, preview);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrola-packgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
