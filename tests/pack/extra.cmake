# The pack tests check the generator's own output and run its binary and ImageMagick.
target_link_libraries(test_pack PRIVATE zembrola_packgen_lib)
target_compile_definitions(test_pack PRIVATE ZB_PACKGEN_BIN="$<TARGET_FILE:zembrola-packgen>")
add_dependencies(test_pack zembrola-packgen)
