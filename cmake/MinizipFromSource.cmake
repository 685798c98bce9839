# minizip's unzip compiled from the distribution's "minizip" source package, with
# the compiler and the compile options of the build that includes this file: the
# Windows cross build (cmake/VlxfileWindowsCross.cmake) builds it for the target,
# the fuzz build (fuzz/CMakeLists.txt) with the sanitizers and libFuzzer's coverage
# instrumentation. The package is fetched at configure time into the build tree
# (DebianSourcePackage.cmake).
#
# Parameters (cache variables):
#   VLXFILE_MINIZIP_SOURCE_DIR  an unpacked minizip source tree to build instead
#   VLXFILE_MINIZIP_FETCH_DIR   where the source package is fetched and unpacked
#
# Defines vlxfile::minizip (unzip.c and ioapi.c, linked with ZLIB::ZLIB), which
# VlxfileMinizip.cmake then leaves alone.
if(TARGET vlxfile::minizip)
  return()
endif()
include(DebianSourcePackage)

set(VLXFILE_MINIZIP_SOURCE_DIR "" CACHE PATH
    "An unpacked minizip source tree to build; empty: fetch Debian's source package")
set(VLXFILE_MINIZIP_FETCH_DIR ${CMAKE_BINARY_DIR}/minizip-source CACHE PATH
    "Where Debian's minizip source package is fetched and unpacked")

if(VLXFILE_MINIZIP_SOURCE_DIR)
  set(vlxfile_minizip_dir ${VLXFILE_MINIZIP_SOURCE_DIR})
else()
  vlxfile_fetch_debian_source(minizip ${VLXFILE_MINIZIP_FETCH_DIR} unzip.c vlxfile_minizip_dir)
endif()
message(STATUS "minizip: unzip from ${vlxfile_minizip_dir}")

add_library(vlxfile_minizip STATIC
  ${vlxfile_minizip_dir}/unzip.c
  ${vlxfile_minizip_dir}/ioapi.c)
target_include_directories(vlxfile_minizip SYSTEM PUBLIC ${vlxfile_minizip_dir})
target_link_libraries(vlxfile_minizip PUBLIC ZLIB::ZLIB)
set_target_properties(vlxfile_minizip PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(vlxfile::minizip ALIAS vlxfile_minizip)
