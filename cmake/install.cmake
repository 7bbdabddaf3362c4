# Installing the program the Linux way: `cmake --install <build dir> [--prefix <folder>]`, with DESTDIR
# honoured, puts the program in bin/, its icon into the hicolor theme at 32, 128 and 256 pixels, and
# a desktop entry into share/applications, all named by the application id, so that menus, docks and
# launchers find it. Included at the end of the top-level CMakeLists.txt.

if(NOT TARGET korvane)
  return()
endif()

include(GNUInstallDirs)
set(KORVANE_INSTALL_ID ${KORVANE_APP_ID})

install(TARGETS korvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# icons/ holds the picture at 32, 128 and 256 (the 2x 128) pixels.
foreach(icon IN ITEMS "32x32.png|32x32" "128x128.png|128x128" "icon-256.png|256x256")
  string(REPLACE "|" ";" icon "${icon}")
  list(GET icon 0 source)
  list(GET icon 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${source}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${KORVANE_INSTALL_ID}.png)
endforeach()

# The entry names the installed program by its full path, which is known only while installing:
# `cmake --install --prefix` may name another prefix than the one configured.
install(CODE "
  set(KORVANE_DESKTOP_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/${KORVANE_INSTALL_ID}.desktop.in\")
  set(KORVANE_DESKTOP_STAGED \"${CMAKE_BINARY_DIR}/install/${KORVANE_INSTALL_ID}.desktop\")
  set(KORVANE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(KORVANE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_desktop_entry.cmake)
