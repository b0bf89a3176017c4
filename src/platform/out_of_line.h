// ZB_OUT_OF_LINE keeps a scene's work over a frame a function of its own, called each frame. The
// page's WebAssembly engine moves a function to its optimizing compiler only between two of its
// calls, and a scene's loop runs within one call of the scene: work inlined into that loop would
// run as the baseline compiler's code for the whole scene. The WebAssembly optimizer inlines a
// function with one caller, whatever the compiler was told, unless the module exports it.
#pragma once

#if defined(__EMSCRIPTEN__)
#define ZB_OUT_OF_LINE [[gnu::noinline]] __attribute__((used))
#else
#define ZB_OUT_OF_LINE [[gnu::noinline]]
#endif
