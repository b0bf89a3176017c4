# The music tests build modules with the generator's GDM writer and the show's tune, and check
# them against both open players and the openmpt123 command-line player.
target_sources(test_music PRIVATE
  ${PROJECT_SOURCE_DIR}/tools/packgen/gdm_writer.cpp
  ${PROJECT_SOURCE_DIR}/tools/packgen/tune.cpp
  ${PROJECT_SOURCE_DIR}/tools/packgen/tune_samples.cpp)
target_include_directories(test_music PRIVATE ${PROJECT_SOURCE_DIR}/tools/packgen)
target_link_libraries(test_music PRIVATE PkgConfig::OPENMPT PkgConfig::LIBXMP)
find_program(ZB_OPENMPT123 openmpt123)
if(ZB_OPENMPT123)
  target_compile_definitions(test_music PRIVATE ZB_OPENMPT123="${ZB_OPENMPT123}")
endif()
