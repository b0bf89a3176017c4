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
    CLI::App app{"Generates the zembrola data pack from code", "zembrola-packgen"};
    app.set_version_flag("--version", "zembrola-packgen " ZEMBROLA_VERSION);
    app.footer("Example: zembrola-packgen --out pack && zembrola --data pack");
    std::string out_dir, preview, icon, asm_file, index_file;
    app.add_option("--out", out_dir, "Write every file of the pack under DIR")->type_name("DIR");
    app.add_option("--preview", preview, "Write a contact sheet of the pictures (PNG)")
        ->type_name("FILE");
    int icon_size = 64;
    app.add_option("--icon", icon, "Write the program's icon (PNG)")->type_name("FILE");
    app.add_option("--icon-size", icon_size, "The icon's width and height in pixels (default 64)")
        ->type_name("N")
        ->check(CLI::Range(zb::packgen::kMinIconSize, zb::packgen::kMaxIconSize));
    // The build's own outputs, not listed in --help.
    app.add_option("--asm", asm_file, "")->group("");
    app.add_option("--index", index_file, "")->group("");
    if (argc < 2) {
        std::fprintf(stderr, "%s\n", app.help().c_str());
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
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
        if (!icon.empty()) zb::packgen::WriteIcon(pics, icon, icon_size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrola-packgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
