# The sound tests build their fixtures with the data-pack generator's writers.
target_sources(test_sound PRIVATE ${PROJECT_SOURCE_DIR}/tools/packgen/mse.cpp
  ${PROJECT_SOURCE_DIR}/tools/packgen/gdm_writer.cpp)
target_include_directories(test_sound PRIVATE ${PROJECT_SOURCE_DIR}/tools/packgen)
