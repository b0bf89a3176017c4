# Whole runs of the built program; the dump tests read its PNGs back, the golden run compares
# frame hashes with the stored list.
add_dependencies(test_${area} zembrola)
target_compile_definitions(test_${area} PRIVATE
  ZEMBROLA_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/program/golden")
