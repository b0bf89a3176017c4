# The Windows build (scripts/build-windows.sh, with cmake/mingw-w64.cmake): the program as one
# static GUI-subsystem .exe with its icon, version resource and UTF-8 manifest, the unit and
# program tests (run under wine by CTest, one process per test binary), and the zip.
# Configured with
#   ZB_NATIVE_BUILD   a native build of the same source, whose generators run on the build
#                     machine: its generated/ folder (glyph tables, data pack) and its
#                     zembrola-packgen (the icon)
#   ZB_WIN_PREFIX     the static libraries (scripts/win-libs.sh)
set(ZB_NATIVE_BUILD "" CACHE PATH "A native build of the same source")
set(ZB_NATIVE_GEN_DIR ${ZB_NATIVE_BUILD}/generated)
set(ZB_NATIVE_PACKGEN ${ZB_NATIVE_BUILD}/zembrola-packgen)
foreach(path ${ZB_NATIVE_GEN_DIR}/fonts.cpp ${ZB_NATIVE_GEN_DIR}/pack_data.S
    ${ZB_NATIVE_GEN_DIR}/pack_index.cpp ${ZB_NATIVE_PACKGEN})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} not found (scripts/build-windows.sh makes it)")
  endif()
endforeach()

# GCC cannot realign the stack of 64-bit Windows past 16 bytes for the vectors it spills
# (GCC bug 54412): the 64-byte AVX-512 forms stay out of this build.
add_compile_definitions(ZB_NO_AVX512_FORMS)

# No DLL beyond Windows' own: the C++ run-time and winpthreads are linked in (the toolchain
# file), and a missing one is an error at link time rather than a dialog at start.
add_link_options(-static -static-libgcc -static-libstdc++)

add_library(zembrola_fonts STATIC ${ZB_NATIVE_GEN_DIR}/fonts.cpp)
target_include_directories(zembrola_fonts PRIVATE ${ZB_ROOT_platform})

# The native pack assembly, less its ELF-only stack note, assembles for PE as it is.
set(ZB_WIN_PACK_ASM ${ZB_GEN_DIR}/pack_data.S)
add_custom_command(
  OUTPUT ${ZB_WIN_PACK_ASM}
  COMMAND ${CMAKE_COMMAND} -DASM=${ZB_NATIVE_GEN_DIR}/pack_data.S -DOUT=${ZB_WIN_PACK_ASM}
    -P ${PROJECT_SOURCE_DIR}/cmake/win-pack.cmake
  DEPENDS ${ZB_NATIVE_GEN_DIR}/pack_data.S ${PROJECT_SOURCE_DIR}/cmake/win-pack.cmake
  COMMENT "Taking the built-in data pack for Windows"
  VERBATIM)
add_library(zembrola_pack STATIC ${ZB_WIN_PACK_ASM} ${ZB_NATIVE_GEN_DIR}/pack_index.cpp)
target_include_directories(zembrola_pack PRIVATE ${ZB_ROOT_platform})

# The pack generator's writers, which the tests' picture fixtures use (the generator itself
# runs natively).
if(BUILD_TESTING)
  find_package(Freetype REQUIRED)
  file(GLOB ZB_PACKGEN_SRC CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/packgen/*.cpp)
  list(REMOVE_ITEM ZB_PACKGEN_SRC ${PROJECT_SOURCE_DIR}/tools/packgen/main.cpp)
  add_library(zembrola_packgen_lib STATIC ${ZB_PACKGEN_SRC})
  target_include_directories(zembrola_packgen_lib PUBLIC ${PROJECT_SOURCE_DIR}/tools/packgen
    ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(zembrola_packgen_lib PRIVATE
    ZB_FONT_DIR="/usr/share/fonts/truetype/dejavu")
  target_link_libraries(zembrola_packgen_lib PUBLIC zembrola_vga_palette Freetype::Freetype
    PNG::PNG)
endif()

# The header-only libraries, CLI11 (the option parser) and xxHash (the frame hash), from the
# build machine's Debian packages: their folders are copied beside the build, since the system
# include folder is not the cross compiler's.
find_path(ZB_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  REQUIRED)
file(COPY ${ZB_CLI11_INCLUDE}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11)
add_library(zb_win_cli11 INTERFACE)
target_include_directories(zb_win_cli11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/cli11)
set(ZB_CLI11 zb_win_cli11)
add_library(CLI11::CLI11 ALIAS zb_win_cli11)
find_file(ZB_XXHASH_H xxhash.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
configure_file(${ZB_XXHASH_H} ${CMAKE_BINARY_DIR}/xxhash/xxhash.h COPYONLY)

add_subdirectory(src)
target_include_directories(zembrola_platform SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/xxhash)
# Settings and screenshots go where Windows keeps them (session/user_folders.cpp).
target_compile_definitions(zembrola_session PRIVATE ZB_WINDOWS_FOLDERS=1)

# A GUI program (a double-click opens no console; the program attaches to the console it is
# started from), with its icon, version and manifest.
set(ZB_WIN_DIR ${CMAKE_BINARY_DIR}/win)
set(ZB_ICON_SIZES 16 32 48 64 128 256)
set(ZB_ICON_PNGS)
foreach(size ${ZB_ICON_SIZES})
  set(icon ${ZB_WIN_DIR}/icon-${size}.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${ZB_NATIVE_PACKGEN} --icon ${icon} --icon-size ${size}
    DEPENDS ${ZB_NATIVE_PACKGEN}
    COMMENT "Cutting the ${size}x${size} icon from the data pack"
    VERBATIM)
  list(APPEND ZB_ICON_PNGS ${icon})
endforeach()
# icoutils' icotool; the 256x256 picture goes in as PNG, as Windows keeps it.
find_program(ZB_ICOTOOL icotool REQUIRED)
list(POP_BACK ZB_ICON_PNGS ZB_ICON_256)
add_custom_command(
  OUTPUT ${ZB_WIN_DIR}/zembrola.ico
  COMMAND ${ZB_ICOTOOL} -c -o ${ZB_WIN_DIR}/zembrola.ico ${ZB_ICON_PNGS} -r ${ZB_ICON_256}
  DEPENDS ${ZB_ICON_PNGS} ${ZB_ICON_256}
  COMMENT "Making the Windows icon"
  VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/dist/windows/zembrola.rc.in ${ZB_WIN_DIR}/zembrola.rc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/windows/zembrola.manifest ${ZB_WIN_DIR}/zembrola.manifest
  COPYONLY)
set_source_files_properties(${ZB_WIN_DIR}/zembrola.rc PROPERTIES
  OBJECT_DEPENDS "${ZB_WIN_DIR}/zembrola.ico;${ZB_WIN_DIR}/zembrola.manifest")
# The icon is made here, the program in src/: a target of its own orders the two.
add_custom_target(zembrola_icon DEPENDS ${ZB_WIN_DIR}/zembrola.ico)
add_dependencies(zembrola zembrola_icon)
target_sources(zembrola PRIVATE ${ZB_WIN_DIR}/zembrola.rc)
target_link_options(zembrola PRIVATE -mwindows)

# The stand-in for ffmpeg that the recorder's tests give the program under wine.
add_executable(zembrola-standin-encoder ${PROJECT_SOURCE_DIR}/tools/standin-encoder/main.cpp)

# The zip: the program (stripped), the README, the licences and the icon.
find_program(ZB_ZIP zip REQUIRED)
set(ZB_ZIP_NAME zembrola-${PROJECT_VERSION}-win64)
set(ZB_ZIP_DIR ${ZB_WIN_DIR}/${ZB_ZIP_NAME})
set(ZB_LIB_LICENCES)
foreach(lib libsdl2 libopenmpt libpng1.6 libdeflate zlib)
  list(APPEND ZB_LIB_LICENCES ${ZB_WIN_PREFIX}/licences/${lib}.txt)
endforeach()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/${ZB_ZIP_NAME}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZB_ZIP_DIR} ${CMAKE_BINARY_DIR}/${ZB_ZIP_NAME}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZB_ZIP_DIR}/licences
  COMMAND ${CMAKE_STRIP} -o ${ZB_ZIP_DIR}/zembrola.exe $<TARGET_FILE:zembrola>
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${ZB_WIN_DIR}/zembrola.ico
    ${ZB_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/dist/copyright
    ${ZB_ZIP_DIR}/licences/zembrola.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${ZB_LIB_LICENCES} ${ZB_ZIP_DIR}/licences
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/mingw-w64-common/copyright
    ${ZB_ZIP_DIR}/licences/mingw-w64.txt
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/gcc-mingw-w64-base/copyright
    ${ZB_ZIP_DIR}/licences/gcc-runtime.txt
  COMMAND ${ZB_ZIP} -qrX ${CMAKE_BINARY_DIR}/${ZB_ZIP_NAME}.zip ${ZB_ZIP_NAME}
  WORKING_DIRECTORY ${ZB_WIN_DIR}
  DEPENDS zembrola ${PROJECT_SOURCE_DIR}/README.md ${ZB_WIN_DIR}/zembrola.ico
    ${PROJECT_SOURCE_DIR}/dist/copyright ${ZB_LIB_LICENCES}
  COMMENT "Packing ${ZB_ZIP_NAME}.zip"
  VERBATIM)
add_custom_target(zembrola_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/${ZB_ZIP_NAME}.zip)

if(BUILD_TESTING)
  # One CTest test per test binary (wine starts in about a second: hundreds of processes would
  # cost minutes), less the tests that cannot run there (cmake/windows-skips.cmake).
  set(ZB_TEST_PER_BINARY ON)
  include(${PROJECT_SOURCE_DIR}/cmake/windows-skips.cmake)
  add_subdirectory(tests)
endif()
