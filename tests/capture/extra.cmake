add_dependencies(test_${area} zembrola)
target_compile_definitions(test_${area} PRIVATE
  ZEMBROLA_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/capture/golden")
