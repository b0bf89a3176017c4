# One include root per library: build/include/<library>/<folder> is a link to src/<folder>, and
# a library exposes only its own root, so `#include "driver/..."` does not compile in a layer that
# does not link the driver.
set(ZB_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)

# zb_include_root(NAME FOLDER...): links each src/FOLDER into the root NAME; sets ZB_ROOT_<NAME>.
function(zb_include_root name)
  set(root ${ZB_INCLUDE_DIR}/${name})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(ZB_ROOT_${name} ${root} PARENT_SCOPE)
endfunction()

zb_include_root(platform platform)
zb_include_root(runtime runtime)
zb_include_root(display display)
zb_include_root(pictures pictures)
zb_include_root(sound sound)
zb_include_root(scenes scenes)
zb_include_root(driver driver)
zb_include_root(bridge bridge)
zb_include_root(backend_common backends/common)
zb_include_root(session session)
zb_include_root(headless backends/headless)
zb_include_root(record backends/record)
zb_include_root(sdl backends/sdl)
zb_include_root(web backends/web)
zb_include_root(outputs outputs)
