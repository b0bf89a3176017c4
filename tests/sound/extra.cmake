# The sound tests build their fixtures with the data-pack generator's writers.
target_link_libraries(test_sound PRIVATE zembrola_packgen_lib)
