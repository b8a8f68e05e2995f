# Every outside library the project links, found once so that each target can name it.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
find_package(GLEW REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(XercesC REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
# The encoder only makes Ogg files: the content toolkit's, and through it the tests' and benchmarks'.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(FTGL REQUIRED IMPORTED_TARGET ftgl)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(LIBVLC REQUIRED IMPORTED_TARGET libvlc)
# UPnP port mapping on the player's gateway; the tests also list the gateway's mappings with it.
pkg_check_modules(MINIUPNPC REQUIRED IMPORTED_TARGET miniupnpc)

find_path(RAPIDXML_INCLUDE_DIR rapidxml.hpp PATH_SUFFIXES rapidxml REQUIRED)
add_library(korvane_rapidxml INTERFACE)
target_include_directories(korvane_rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})

# libircclient ships neither a pkg-config file nor a CMake package.
find_path(LIBIRCCLIENT_INCLUDE_DIR libircclient.h REQUIRED)
find_library(LIBIRCCLIENT_LIBRARY ircclient REQUIRED)
add_library(korvane_ircclient INTERFACE)
target_include_directories(korvane_ircclient SYSTEM INTERFACE ${LIBIRCCLIENT_INCLUDE_DIR})
target_link_libraries(korvane_ircclient INTERFACE ${LIBIRCCLIENT_LIBRARY})
