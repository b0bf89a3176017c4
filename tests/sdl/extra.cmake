# The SDL backend's own pieces, and Xlib for looking at (and closing) the window under Xvfb.
find_package(X11 REQUIRED)
target_link_libraries(test_sdl PRIVATE zembrola_sdl PkgConfig::SDL2 X11::X11)
