add_dependencies(test_${area} zembrola)
target_link_libraries(test_${area} PRIVATE PNG::PNG)
