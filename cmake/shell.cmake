# The Linux desktop shell (GTK 3, WebKitGTK 4.1, AppIndicator, X11) and the program
# `korvane`. Included at the end of the top-level CMakeLists.txt.
#
# The page (web/, a Vite project) is built with npm at build time and every file of its output is
# compressed into a generated C++ source; nothing of the page is read from disk at run time.
# KORVANE_PLACEHOLDER_PAGE embeds a small stand-in page instead, for quick builds without npm.

# Run as a script (cmake -P) this file performs the page build step itself; see below.
if(CMAKE_SCRIPT_MODE_FILE)
  # npm ci replaces node_modules, so it runs only when the lock file is newer than the installed tree.
  if(NOT EXISTS "${WEB_DIR}/node_modules/.package-lock.json"
     OR "${WEB_DIR}/package-lock.json" IS_NEWER_THAN "${WEB_DIR}/node_modules/.package-lock.json")
    execute_process(COMMAND npm ci --no-audit --no-fund WORKING_DIRECTORY "${WEB_DIR}"
                    RESULT_VARIABLE npm_status)
    if(NOT npm_status EQUAL 0)
      message(FATAL_ERROR "npm ci failed in ${WEB_DIR}")
    endif()
  endif()
  execute_process(COMMAND npx --no-install vite build --logLevel warn --outDir "${OUT_DIR}" --emptyOutDir
                  WORKING_DIRECTORY "${WEB_DIR}" RESULT_VARIABLE vite_status)
  if(NOT vite_status EQUAL 0)
    message(FATAL_ERROR "vite build failed in ${WEB_DIR}")
  endif()
  file(TOUCH "${STAMP}")
  return()
endif()

# A sanitized build tests the core; the desktop program is better built without sanitizers (GTK and
# WebKit keep memory for the life of the process, which LeakSanitizer reports as leaks).
if(KORVANE_SANITIZE)
  set(korvane_shell_default OFF)
else()
  set(korvane_shell_default ON)
endif()
option(KORVANE_SHELL "Build the desktop shell and the korvane program" ${korvane_shell_default})
option(KORVANE_PLACEHOLDER_PAGE "Embed a small placeholder page instead of building web/ with npm" OFF)

pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

# Pure pieces of the shell (bridge texts, page permissions, asset lookup, hot-key syntax and matching,
# autostart entry): no desktop libraries, so the unit tests run them headless.
file(GLOB KORVANE_SHELL_LOGIC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/logic/*.cpp)
add_library(korvane_shell_logic STATIC ${KORVANE_SHELL_LOGIC_SOURCES})
target_link_libraries(korvane_shell_logic PUBLIC korvane_core PkgConfig::BROTLIDEC)

if(TARGET korvane_shell_tests)
  target_link_libraries(korvane_shell_tests PRIVATE korvane_shell_logic PkgConfig::BROTLIENC)
endif()

if(NOT KORVANE_SHELL)
  return()
endif()

pkg_check_modules(DESKTOP REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 xscrnsaver xfixes x11)

# The generator runs on the build machine; it shares the mime table with the program.
add_executable(korvane_embed_files ${CMAKE_SOURCE_DIR}/src/shell/tools/embed_files.cpp)
target_link_libraries(korvane_embed_files PRIVATE korvane_shell_logic PkgConfig::BROTLIENC)

set(KORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KORVANE_GENERATED_DIR})

set(KORVANE_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(korvane_use_placeholder ${KORVANE_PLACEHOLDER_PAGE})
if(NOT korvane_use_placeholder AND NOT EXISTS ${KORVANE_WEB_DIR}/index.html)
  message(WARNING "web/index.html does not exist yet: embedding the placeholder page")
  set(korvane_use_placeholder ON)
endif()

if(korvane_use_placeholder)
  set(korvane_page_dir ${CMAKE_SOURCE_DIR}/src/shell/placeholder_page)
  file(GLOB_RECURSE korvane_page_inputs CONFIGURE_DEPENDS ${korvane_page_dir}/*)
else()
  set(korvane_page_dir ${CMAKE_BINARY_DIR}/page/dist)
  set(korvane_page_stamp ${CMAKE_BINARY_DIR}/page/build.stamp)
  file(GLOB_RECURSE korvane_web_sources CONFIGURE_DEPENDS ${KORVANE_WEB_DIR}/src/*)
  file(GLOB korvane_web_configs CONFIGURE_DEPENDS ${KORVANE_WEB_DIR}/vite.config.*)
  add_custom_command(
    OUTPUT ${korvane_page_stamp}
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${KORVANE_WEB_DIR} -DOUT_DIR=${korvane_page_dir}
            -DSTAMP=${korvane_page_stamp} -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${korvane_web_sources} ${korvane_web_configs} ${KORVANE_WEB_DIR}/index.html
            ${CMAKE_SOURCE_DIR}/CMakeLists.txt
            ${KORVANE_WEB_DIR}/package.json ${KORVANE_WEB_DIR}/package-lock.json
    COMMENT "Building the page with npm and Vite"
    VERBATIM)
  set(korvane_page_inputs ${korvane_page_stamp})
endif()

add_custom_command(
  OUTPUT ${KORVANE_GENERATED_DIR}/embedded_page.cpp
  COMMAND korvane_embed_files ${KORVANE_GENERATED_DIR}/embedded_page.cpp page_files ${korvane_page_dir}
  DEPENDS korvane_embed_files ${korvane_page_inputs}
  COMMENT "Embedding the page"
  VERBATIM)

file(GLOB korvane_icon_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/icons/*.png)
add_custom_command(
  OUTPUT ${KORVANE_GENERATED_DIR}/embedded_icons.cpp
  COMMAND korvane_embed_files ${KORVANE_GENERATED_DIR}/embedded_icons.cpp icon_files
          ${CMAKE_SOURCE_DIR}/icons .png
  DEPENDS korvane_embed_files ${korvane_icon_files}
  COMMENT "Embedding the icons"
  VERBATIM)

file(GLOB KORVANE_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp)
add_library(korvane_shell STATIC ${KORVANE_SHELL_SOURCES}
            ${KORVANE_GENERATED_DIR}/embedded_page.cpp ${KORVANE_GENERATED_DIR}/embedded_icons.cpp)
target_link_libraries(korvane_shell PUBLIC korvane_shell_logic korvane_linux PkgConfig::DESKTOP)

file(GLOB KORVANE_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
add_executable(korvane ${KORVANE_APP_SOURCES})
target_link_libraries(korvane PRIVATE korvane_shell)
