# libbz2 compiled for the target as a static library from the distribution's
# "bzip2" source package, fetched at configure time into the build tree
# (DebianSourcePackage.cmake), with its own warnings off.
#
# Defines vlxfile::bzip2, which VlxfileCodecs.cmake links in place of Debian's
# libbz2-dev.
if(TARGET vlxfile::bzip2)
  return()
endif()
include(DebianSourcePackage)

set(VLXFILE_BZIP2_SOURCE_DIR "" CACHE PATH
    "An unpacked bzip2 source tree to build; empty: fetch Debian's source package")

if(VLXFILE_BZIP2_SOURCE_DIR)
  set(vlxfile_bzip2_dir ${VLXFILE_BZIP2_SOURCE_DIR})
else()
  vlxfile_fetch_debian_source(bzip2 ${CMAKE_BINARY_DIR}/bzip2-source decompress.c
                              vlxfile_bzip2_dir)
endif()
message(STATUS "bzip2: library from ${vlxfile_bzip2_dir}")

# The decompressor, and the compressor (blocksort.c, compress.c) that the tests'
# pack builder writes bzip2 entries with; not the bzip2 program.
add_library(vlxfile_bzip2 STATIC
  ${vlxfile_bzip2_dir}/bzlib.c
  ${vlxfile_bzip2_dir}/decompress.c
  ${vlxfile_bzip2_dir}/huffman.c
  ${vlxfile_bzip2_dir}/crctable.c
  ${vlxfile_bzip2_dir}/randtable.c
  ${vlxfile_bzip2_dir}/blocksort.c
  ${vlxfile_bzip2_dir}/compress.c)
target_include_directories(vlxfile_bzip2 SYSTEM PUBLIC ${vlxfile_bzip2_dir})
# Optimised in every configuration: the tests encode and decode many entries.
target_compile_options(vlxfile_bzip2 PRIVATE -w -O2)
set_target_properties(vlxfile_bzip2 PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(vlxfile::bzip2 ALIAS vlxfile_bzip2)
