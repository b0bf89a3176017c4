# The pack tests check the generator's own output (pictures, drivers, the module) and run its
# binary, ImageMagick, both open module players and the openmpt123 command-line player.
target_link_libraries(test_pack PRIVATE zembrola_packgen_lib PkgConfig::OPENMPT PkgConfig::LIBXMP)
target_compile_definitions(test_pack PRIVATE ZB_PACKGEN_BIN="$<TARGET_FILE:zembrola-packgen>")
add_dependencies(test_pack zembrola-packgen)
find_program(ZB_OPENMPT123 openmpt123)
if(ZB_OPENMPT123)
  target_compile_definitions(test_pack PRIVATE ZB_OPENMPT123="${ZB_OPENMPT123}")
endif()
