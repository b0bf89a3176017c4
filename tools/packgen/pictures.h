// The pictures of the pack, each drawn from code for the effect that shows it.
#pragma once
#include <array>

#include "image.h"

namespace zb::packgen {

struct Picture {
    Indexed img;
    Pal6 pal{};  // the palette stored in the file
};

// 320x200 cyclone in colours 1..191 with black (0) gaps where the dots show through.
Picture MakeStorm();
// 180x22 "presents" caption on the key 64, colours 51 and above, VGA default palette.
Picture MakePresents();
// 320x200 "Zembrola system" logo on black; entry 255 is the ticker's lit colour.
Picture MakeLogo();

struct Greetings {
    Indexed background;            // greetz.pcx, melted by the scene
    std::array<Indexed, 5> texts;  // greetz1..5.pcx, on 0
    Pal6 pal{};                    // the melt cycle over 0..254, 255 white
};
Greetings MakeGreetings();

// 320x200 sunset over the sea for the ripple.
Picture MakeRipplePicture();
// 256x256 tiling metal plate in the dots palette (ramp in 1..63).
Picture MakeSwap();
// 320x200 closing picture; `swap` tells which entries must match the dots palette, so that the
// window of 0 pixels shows the last rotozoom frame in its own colours.
Picture MakeEnd(const Picture& swap);

}  // namespace zb::packgen
