# libdeflate's decompressor and CRC-32 for the target, compiled as a static
# library from the distribution's "libdeflate" source package, fetched at
# configure time into the build tree (DebianSourcePackage.cmake).
#
# Defines vlxfile::libdeflate, which VlxfileLibdeflate.cmake then leaves alone.
if(TARGET vlxfile::libdeflate)
  return()
endif()
include(DebianSourcePackage)

set(VLXFILE_LIBDEFLATE_SOURCE_DIR "" CACHE PATH
    "An unpacked libdeflate source tree to build; empty: fetch Debian's source package")

if(VLXFILE_LIBDEFLATE_SOURCE_DIR)
  set(vlxfile_libdeflate_dir ${VLXFILE_LIBDEFLATE_SOURCE_DIR})
else()
  vlxfile_fetch_debian_source(libdeflate ${CMAKE_BINARY_DIR}/libdeflate-source
                              lib/deflate_decompress.c vlxfile_libdeflate_dir)
endif()
message(STATUS "libdeflate: decompressor from ${vlxfile_libdeflate_dir}")

# Only what the library uses: raw DEFLATE decompression, CRC-32 and the CPU
# feature detection that picks their fastest code paths.
file(GLOB vlxfile_libdeflate_cpu_features ${vlxfile_libdeflate_dir}/lib/*/cpu_features.c)
add_library(vlxfile_libdeflate STATIC
  ${vlxfile_libdeflate_dir}/lib/deflate_decompress.c
  ${vlxfile_libdeflate_dir}/lib/crc32.c
  ${vlxfile_libdeflate_dir}/lib/utils.c
  ${vlxfile_libdeflate_cpu_features})
target_include_directories(vlxfile_libdeflate SYSTEM PUBLIC ${vlxfile_libdeflate_dir})
set_target_properties(vlxfile_libdeflate PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(vlxfile::libdeflate ALIAS vlxfile_libdeflate)
