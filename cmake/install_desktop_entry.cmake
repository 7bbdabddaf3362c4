# Runs while installing (see install.cmake): writes the desktop entry with Exec naming the installed
# program, then installs it like any other file (DESTDIR, the install manifest).

if(IS_ABSOLUTE "${KORVANE_BINDIR}")
  set(program "${KORVANE_BINDIR}/korvane")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${KORVANE_BINDIR}/korvane")
endif()
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "a desktop entry cannot name a program whose path holds a line break: ${program}")
endif()

# Exec's own quoting: a path of plain characters stands as it is; any other is put in double quotes
# with ", `, $ and \ escaped. Then the escaping of every string value in the file, which doubles each
# backslash, and a literal % written twice, as field codes use it.
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(exec "${program}")
else()
  string(REPLACE "\\" "\\\\" exec "${program}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" KORVANE_EXEC "${exec}")

configure_file("${KORVANE_DESKTOP_TEMPLATE}" "${KORVANE_DESKTOP_STAGED}" @ONLY)
if(IS_ABSOLUTE "${KORVANE_DATADIR}")
  set(applications "${KORVANE_DATADIR}/applications")
else()
  set(applications "${CMAKE_INSTALL_PREFIX}/${KORVANE_DATADIR}/applications")
endif()
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${KORVANE_DESKTOP_STAGED}")
