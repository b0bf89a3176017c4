# The browser build: the libraries of src/CMakeLists.txt that the browser can hold (the demo, the
# libopenmpt bridge, backends/common, the session and the web backend) and the page's program as
# one WebAssembly module with its loader (zembrola.js, zembrola.wasm), beside the page's own
# files.
# Configured by scripts/build-web.sh with emcmake; needs
#   ZB_NATIVE_GEN_DIR   the generated/ folder of a native build (glyph tables, data pack), whose
#                       tools run on the build machine
#   ZB_WEB_OPENMPT_DIR  libopenmpt built for WebAssembly (scripts/web-libopenmpt.sh)
#   ZB_WEB_SITE_DIR     where the page goes
set(ZB_NATIVE_GEN_DIR "" CACHE PATH "generated/ folder of a native build")
set(ZB_WEB_OPENMPT_DIR "" CACHE PATH "libopenmpt for WebAssembly (include/, lib/)")
set(ZB_WEB_SITE_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page goes")
foreach(path ${ZB_NATIVE_GEN_DIR}/fonts.cpp ${ZB_NATIVE_GEN_DIR}/pack_data.S
    ${ZB_NATIVE_GEN_DIR}/pack_index.cpp ${ZB_WEB_OPENMPT_DIR}/lib/libopenmpt.a)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} not found (scripts/build-web.sh makes it)")
  endif()
endforeach()

# The demo throws ProgramExit from deep inside the show to its main. With -mssse3 the kernels'
# SSE2 and SSSE3 forms (and xxHash's) compile, Emscripten turning the intrinsics into
# WebAssembly SIMD. With -mbulk-memory the frame copies and fills are the engine's own
# memory.copy and memory.fill instead of a loop in the module.
add_compile_options(-fexceptions -msimd128 -mssse3 -mbulk-memory)
add_link_options(-fexceptions -mbulk-memory)

set(ZB_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ZB_GEN_DIR})
include(cmake/layers.cmake)

add_library(zembrola_fonts STATIC ${ZB_NATIVE_GEN_DIR}/fonts.cpp)
target_include_directories(zembrola_fonts PRIVATE ${ZB_ROOT_platform})

# WebAssembly objects take no .incbin: the pack's files become C++ arrays with the same names.
set(ZB_WEB_PACK_DATA ${ZB_GEN_DIR}/pack_data.cpp)
add_custom_command(
  OUTPUT ${ZB_WEB_PACK_DATA}
  COMMAND ${CMAKE_COMMAND} -DASM=${ZB_NATIVE_GEN_DIR}/pack_data.S -DOUT=${ZB_WEB_PACK_DATA}
    -P ${PROJECT_SOURCE_DIR}/cmake/web-pack.cmake
  DEPENDS ${ZB_NATIVE_GEN_DIR}/pack_data.S ${PROJECT_SOURCE_DIR}/cmake/web-pack.cmake
  COMMENT "Embedding the built-in data pack for WebAssembly"
  VERBATIM)
add_library(zembrola_pack STATIC ${ZB_WEB_PACK_DATA} ${ZB_NATIVE_GEN_DIR}/pack_index.cpp)
target_include_directories(zembrola_pack PRIVATE ${ZB_ROOT_platform})

# libopenmpt for WebAssembly, which the bridge links (src/CMakeLists.txt).
add_library(zb_web_openmpt STATIC IMPORTED)
set_target_properties(zb_web_openmpt PROPERTIES
  IMPORTED_LOCATION ${ZB_WEB_OPENMPT_DIR}/lib/libopenmpt.a
  INTERFACE_INCLUDE_DIRECTORIES ${ZB_WEB_OPENMPT_DIR}/include)
set(ZB_OPENMPT zb_web_openmpt)

# The option parser, CLI11 from Debian's libcli11-dev, is header-only: its folder is copied
# beside the build, since the system include folder is not Emscripten's.
find_path(ZB_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  REQUIRED)
file(COPY ${ZB_CLI11_INCLUDE}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11)
add_library(zb_web_cli11 INTERFACE)
target_include_directories(zb_web_cli11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/cli11)
set(ZB_CLI11 zb_web_cli11)

add_subdirectory(src)

# The frame hash is XXH3 from Debian's libxxhash-dev, a header-only library here: the one header
# is copied beside the build, since the system include folder is not Emscripten's.
find_file(ZB_XXHASH_H xxhash.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
configure_file(${ZB_XXHASH_H} ${CMAKE_BINARY_DIR}/xxhash/xxhash.h COPYONLY)
target_include_directories(zembrola_platform SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/xxhash)

# The page's program (src/web_main.cpp) stands where the command line's main does.
add_executable(zembrola ${PROJECT_SOURCE_DIR}/src/web_main.cpp)
target_link_libraries(zembrola PRIVATE zembrola_demo zembrola_bridge zembrola_session
  zembrola_web)
target_compile_definitions(zembrola PRIVATE ZEMBROLA_VERSION="${PROJECT_VERSION}")
set_target_properties(zembrola PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZB_WEB_SITE_DIR})
# ASYNCIFY lets the show's blocking loops give the browser its turn at every wait (the host's
# emscripten_sleep calls); no Emscripten ports, no file system beyond the in-memory one.
# libopenmpt never waits, so it is left uninstrumented: the mix runs at full speed.
set(ZB_ASYNCIFY_REMOVE ${CMAKE_BINARY_DIR}/asyncify-remove.json)
file(WRITE ${ZB_ASYNCIFY_REMOVE} "[\"OpenMPT::*\", \"openmpt::*\", \"openmpt_*\"]\n")
target_link_options(zembrola PRIVATE
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_REMOVE=@${ZB_ASYNCIFY_REMOVE}
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_main,_zb_web_key,_zb_web_key_code_buffer,_zb_web_key_text_buffer,_zb_web_audio_render,_zb_web_frame,_zb_web_frame_serial,_zb_web_retraces,_zb_web_trace_text,_zb_web_data_begin,_zb_web_data_file,_zb_web_data_end,_zb_web_data_max_files,_zb_web_data_max_bytes,_zb_web_commands_json,_zb_web_command,_zb_web_overlay,_zb_web_view_height,_zb_web_again,_zb_web_load_run,_zb_web_run_text,_zb_web_moment_query,_zb_web_shown_hash,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=HEAPU8,HEAP16,HEAP32,UTF8ToString)

# The page's own files; the service worker names its cache for the version, so that a new
# release replaces what an older one cached.
foreach(file index.html zembrola-page.js zembrola-controls.js manifest.webmanifest)
  configure_file(${PROJECT_SOURCE_DIR}/web/${file} ${ZB_WEB_SITE_DIR}/${file} COPYONLY)
endforeach()
set(ZB_WEB_CACHE_NAME "zembrola-${PROJECT_VERSION}")
configure_file(${PROJECT_SOURCE_DIR}/web/zembrola-sw.js ${ZB_WEB_SITE_DIR}/zembrola-sw.js @ONLY)
