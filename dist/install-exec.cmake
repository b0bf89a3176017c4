# Run by `cmake --install` after the desktop entry is in place: its Exec line names the
# installed program, PREFIX/ZB_PROGRAM_DIR/zembrola, quoted as the desktop entry format wants
# when the path holds a character the format reserves.
set(program "${CMAKE_INSTALL_PREFIX}/${ZB_PROGRAM_DIR}/zembrola")
if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the install prefix holds a control character: ${CMAKE_INSTALL_PREFIX}")
endif()
string(REPLACE "%" "%%" exec "${program}")
if(NOT exec MATCHES "^[A-Za-z0-9/._+%-]+$")
  # In a quoted argument \ " ` $ are escaped with a backslash, and that backslash is escaped
  # again as the format's strings are.
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\\\${c}" exec "${exec}")
  endforeach()
  set(exec "\"${exec}\"")
endif()
if(IS_ABSOLUTE "${ZB_DESKTOP_ENTRY}")
  set(entry "$ENV{DESTDIR}${ZB_DESKTOP_ENTRY}")
else()
  set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZB_DESKTOP_ENTRY}")
endif()
file(READ "${entry}" text)
string(REPLACE "@ZB_PROGRAM@" "${exec}" text "${text}")
file(WRITE "${entry}" "${text}")
