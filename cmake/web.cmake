# The web build, configured with emcmake in its own build folder (scripts/web.sh):
# the game for the page and the simulator for node, both WebAssembly.
#
# Emscripten's ports cannot be fetched here, so nothing links libpng or SDL: the
# two pictures come decoded by the native vexaloid-unpng (VEXALOID_UNPNG), the
# page's platform is written on the browser's own APIs (src/platform/web).
set(VEXALOID_UNPNG "" CACHE FILEPATH "The native vexaloid-unpng that decodes the pictures")
if(NOT VEXALOID_UNPNG)
  message(FATAL_ERROR "The web build needs -DVEXALOID_UNPNG=<native build>/vexaloid-unpng")
endif()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/gen/pictures_rgb.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gen
  COMMAND ${VEXALOID_UNPNG} ${CMAKE_SOURCE_DIR}/src/assets/sheet.png
          ${CMAKE_SOURCE_DIR}/src/assets/logo.png ${CMAKE_BINARY_DIR}/gen/pictures_rgb.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/src/assets/sheet.png ${CMAKE_SOURCE_DIR}/src/assets/logo.png
  COMMENT "Decoding the sprite sheet and the logo")
# The decoded pictures are two long string literals, which clang accepts; its
# pedantic warning about their length says nothing here.
set_source_files_properties(${CMAKE_BINARY_DIR}/gen/pictures_rgb.cpp PROPERTIES
  COMPILE_OPTIONS -Wno-overlength-strings)

file(GLOB_RECURSE WEB_GAME_SOURCES CONFIGURE_DEPENDS
  src/shell/*.cpp src/world/*.cpp src/persist/*.cpp src/audio/*.cpp src/assets/*.cpp
  src/platform/*.cpp)
list(FILTER WEB_GAME_SOURCES EXCLUDE REGEX "src/platform/(sdl|gl|web)/|src/assets/png\\.cpp$")
# The Windows twins of the machine's own files are for Windows alone.
list(FILTER WEB_GAME_SOURCES EXCLUDE REGEX "_win\\.cpp$")
set_source_files_properties(src/shell/options.cpp PROPERTIES COMPILE_DEFINITIONS
  "VEXALOID_VERSION=\"${PROJECT_VERSION}\"")
add_library(vexcore STATIC ${WEB_GAME_SOURCES} src/assets/web/pictures.cpp
  ${CMAKE_BINARY_DIR}/gen/pictures_rgb.cpp)
target_include_directories(vexcore PUBLIC src)
# The simulator ends a run by throwing from a present through the game's code,
# so its copy of the game is built with exceptions; the page's is not.
add_library(vexcore-sim STATIC ${WEB_GAME_SOURCES} src/assets/web/pictures.cpp
  ${CMAKE_BINARY_DIR}/gen/pictures_rgb.cpp)
target_include_directories(vexcore-sim PUBLIC src)
target_compile_options(vexcore-sim PUBLIC -sDISABLE_EXCEPTION_CATCHING=0)
target_link_options(vexcore-sim PUBLIC -sDISABLE_EXCEPTION_CATCHING=0)

# Built once for the page, once for the simulator: both as a few large units.
vexaloid_unity(vexcore vexcore-sim)

# The simulator for node: the same command line, the host's files (NODERAWFS),
# one file with the WebAssembly inside.
add_executable(vexaloid-sim tools/sim/sim_main.cpp tools/sim/sim.cpp
  tools/sim/trace.cpp tools/sim/autopilot.cpp tools/sim/wavout.cpp tools/sim/shotpng_stored.cpp)
target_include_directories(vexaloid-sim PRIVATE tools/sim)
target_link_libraries(vexaloid-sim PRIVATE vexcore-sim)
target_link_options(vexaloid-sim PRIVATE -sNODERAWFS=1 -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1 -sENVIRONMENT=node)

# The synthesiser of the sound set, run by the page in a worker; the worker's
# list of the set is written from the game's (cmake/soundset.cmake).
write_soundset_js(${CMAKE_BINARY_DIR}/gen/soundset.js)
add_executable(vexaloid-sndgen tools/sndgen/sndgen.cpp src/platform/limiter.cpp)
target_include_directories(vexaloid-sndgen PRIVATE src)
target_link_options(vexaloid-sndgen PRIVATE -sENVIRONMENT=worker -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1
  "SHELL:--pre-js ${CMAKE_BINARY_DIR}/gen/soundset.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/platform/web/sndgen_worker.js")
set_target_properties(vexaloid-sndgen PROPERTIES LINK_DEPENDS
  "${CMAKE_BINARY_DIR}/gen/soundset.js;${CMAKE_SOURCE_DIR}/src/platform/web/sndgen_worker.js")

# The game for the page. Asyncify lets the game's own loops wait for the
# browser's next frame inside a present, so the game runs unchanged.
file(GLOB WEB_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/web/*.cpp src/platform/gl/*.cpp)
add_executable(vexaloid src/programs/web/web_main.cpp ${WEB_PLATFORM_SOURCES})
target_link_libraries(vexaloid PRIVATE vexcore)
target_link_options(vexaloid PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web -sEXIT_RUNTIME=0 -lidbfs.js
  "-sASYNCIFY_IMPORTS=['vxweb_waitframe','vxweb_delay','vxweb_waitevents','vxweb_askseed']"
  # (SHELL: keeps each --js-library beside its file: CMake folds repeated options)
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/platform/web/library_vexaloid.js"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/platform/web/library_touch.js"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/platform/web/library_gamepad.js"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/platform/web/library_store.js"
  --pre-js ${CMAKE_SOURCE_DIR}/src/platform/web/pre.js)
set_target_properties(vexaloid PROPERTIES LINK_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/platform/web/library_vexaloid.js;${CMAKE_SOURCE_DIR}/src/platform/web/library_touch.js;${CMAKE_SOURCE_DIR}/src/platform/web/library_gamepad.js;${CMAKE_SOURCE_DIR}/src/platform/web/library_store.js;${CMAKE_SOURCE_DIR}/src/platform/web/pre.js")

# The site: the page and its icons, the game, the synthesiser, and the hall of
# fame's page and scripts (used when a hall serves the site); last, the service
# worker, written with the version and hashes of all of these.
set(SITE ${CMAKE_BINARY_DIR}/site)
set(SITE_PAGES index.html hall.html hall.json hall.js hallapi.js halloffer.js hallseed.js
    watch.js install.js vexaloid.webmanifest)
list(TRANSFORM SITE_PAGES PREPEND ${CMAKE_SOURCE_DIR}/src/programs/web/site/)
file(GLOB SITE_ICONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/programs/web/site/icons/*.png)
set(SITE_SW ${CMAKE_SOURCE_DIR}/src/programs/web/site/sw.js)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SITE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SITE}/icons
  COMMAND ${CMAKE_COMMAND} -E copy ${SITE_PAGES}
          $<TARGET_FILE_DIR:vexaloid>/vexaloid.js $<TARGET_FILE_DIR:vexaloid>/vexaloid.wasm
          $<TARGET_FILE_DIR:vexaloid-sndgen>/vexaloid-sndgen.js
          $<TARGET_FILE_DIR:vexaloid-sndgen>/vexaloid-sndgen.wasm ${SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/desktop/icons/32.png ${SITE}/icon.png
  COMMAND ${CMAKE_COMMAND} -E copy ${SITE_ICONS} ${SITE}/icons
  COMMAND ${CMAKE_COMMAND} -DSITE=${SITE} -DSW_SOURCE=${SITE_SW}
          -P ${CMAKE_SOURCE_DIR}/cmake/siteversion.cmake
  DEPENDS vexaloid vexaloid-sndgen ${SITE_PAGES} ${SITE_ICONS} ${SITE_SW}
          ${CMAKE_SOURCE_DIR}/cmake/siteversion.cmake ${CMAKE_SOURCE_DIR}/desktop/icons/32.png
  COMMENT "Gathering the site in ${SITE}")
