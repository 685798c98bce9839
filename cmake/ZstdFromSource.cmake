# libzstd compiled for the target as a static library from the distribution's
# "libzstd" source package, fetched at configure time into the build tree
# (DebianSourcePackage.cmake), with its own warnings off.
#
# Defines vlxfile::zstd, which VlxfileCodecs.cmake links in place of Debian's
# libzstd-dev.
if(TARGET vlxfile::zstd)
  return()
endif()
include(DebianSourcePackage)

set(VLXFILE_ZSTD_SOURCE_DIR "" CACHE PATH
    "An unpacked libzstd source tree to build; empty: fetch Debian's source package")

if(VLXFILE_ZSTD_SOURCE_DIR)
  set(vlxfile_zstd_dir ${VLXFILE_ZSTD_SOURCE_DIR})
else()
  vlxfile_fetch_debian_source(libzstd ${CMAKE_BINARY_DIR}/libzstd-source
                              lib/decompress/zstd_decompress.c vlxfile_zstd_dir)
endif()
message(STATUS "libzstd: library from ${vlxfile_zstd_dir}")

# The decompressor the library reads entries with, and the compressor that the
# tool's `pack --method zstd` and the tests' pack builder write them with; no
# dictionary builder, no legacy formats, no threads, no assembly.
file(GLOB vlxfile_zstd_sources
  ${vlxfile_zstd_dir}/lib/common/*.c
  ${vlxfile_zstd_dir}/lib/compress/*.c
  ${vlxfile_zstd_dir}/lib/decompress/*.c)
add_library(vlxfile_zstd STATIC ${vlxfile_zstd_sources})
target_include_directories(vlxfile_zstd SYSTEM PUBLIC ${vlxfile_zstd_dir}/lib)
target_compile_definitions(vlxfile_zstd PRIVATE ZSTD_DISABLE_ASM ZSTD_LEGACY_SUPPORT=0)
# Optimised in every configuration: the tests encode and decode many entries.
target_compile_options(vlxfile_zstd PRIVATE -w -O2)
set_target_properties(vlxfile_zstd PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(vlxfile::zstd ALIAS vlxfile_zstd)
