add_dependencies(test_${area} zembrola)
