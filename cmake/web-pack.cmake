# cmake -DASM=pack_data.S -DOUT=pack_data.cpp -P web-pack.cmake: the files that the native
# build's pack assembly includes (".incbin" lines, numbered in order) as C++ arrays of the same
# names, each followed by a zero byte as there.
file(STRINGS ${ASM} lines REGEX "^\t\\.incbin ")
set(text "// Generated from ${ASM}: the files of the built-in data pack.\n#include <cstdint>\n\n")
set(i 0)
foreach(line ${lines})
  string(REGEX REPLACE "^\t\\.incbin \"(.*)\"$" "\\1" path "${line}")
  string(REPLACE "\\\"" "\"" path "${path}")
  string(REPLACE "\\\\" "\\" path "${path}")
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND text "extern \"C\" alignas(16) const uint8_t zb_pack_file_${i}[] = {${bytes}0};\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT} "${text}")
