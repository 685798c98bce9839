# liblzma compiled for the target as a static library from the distribution's
# "xz-utils" source package, fetched at configure time into the build tree
# (DebianSourcePackage.cmake), with its own warnings off.
#
# Defines vlxfile::lzma, which VlxfileCodecs.cmake links in place of Debian's
# liblzma-dev.
if(TARGET vlxfile::lzma)
  return()
endif()
include(DebianSourcePackage)

set(VLXFILE_LZMA_SOURCE_DIR "" CACHE PATH
    "An unpacked xz-utils source tree to build; empty: fetch Debian's source package")

if(VLXFILE_LZMA_SOURCE_DIR)
  set(vlxfile_lzma_dir ${VLXFILE_LZMA_SOURCE_DIR})
else()
  vlxfile_fetch_debian_source(xz-utils ${CMAKE_BINARY_DIR}/xz-utils-source
                              src/liblzma/common/common.c vlxfile_lzma_dir)
endif()
message(STATUS "liblzma: library from ${vlxfile_lzma_dir}")

# Only what the library and its tools use: the LZMA1 and LZMA2 filters, raw and
# in the .xz container, decoders and encoders (the tool's `pack --method lzma`
# and the tests' pack builder write with the encoders), single-threaded. No BCJ
# or delta filters, no .lzip, no threads, no hardware queries.
set(vlxfile_lzma_src ${vlxfile_lzma_dir}/src/liblzma)
add_library(vlxfile_lzma STATIC
  ${vlxfile_lzma_src}/check/check.c
  ${vlxfile_lzma_src}/check/crc32_fast.c
  ${vlxfile_lzma_src}/check/crc32_table.c
  ${vlxfile_lzma_src}/check/crc64_fast.c
  ${vlxfile_lzma_src}/check/crc64_table.c
  ${vlxfile_lzma_src}/check/sha256.c
  ${vlxfile_lzma_src}/common/alone_decoder.c
  ${vlxfile_lzma_src}/common/alone_encoder.c
  ${vlxfile_lzma_src}/common/auto_decoder.c
  ${vlxfile_lzma_src}/common/block_buffer_decoder.c
  ${vlxfile_lzma_src}/common/block_buffer_encoder.c
  ${vlxfile_lzma_src}/common/block_decoder.c
  ${vlxfile_lzma_src}/common/block_encoder.c
  ${vlxfile_lzma_src}/common/block_header_decoder.c
  ${vlxfile_lzma_src}/common/block_header_encoder.c
  ${vlxfile_lzma_src}/common/block_util.c
  ${vlxfile_lzma_src}/common/common.c
  ${vlxfile_lzma_src}/common/easy_buffer_encoder.c
  ${vlxfile_lzma_src}/common/easy_decoder_memusage.c
  ${vlxfile_lzma_src}/common/easy_encoder.c
  ${vlxfile_lzma_src}/common/easy_encoder_memusage.c
  ${vlxfile_lzma_src}/common/easy_preset.c
  ${vlxfile_lzma_src}/common/filter_buffer_decoder.c
  ${vlxfile_lzma_src}/common/filter_buffer_encoder.c
  ${vlxfile_lzma_src}/common/filter_common.c
  ${vlxfile_lzma_src}/common/filter_decoder.c
  ${vlxfile_lzma_src}/common/filter_encoder.c
  ${vlxfile_lzma_src}/common/filter_flags_decoder.c
  ${vlxfile_lzma_src}/common/filter_flags_encoder.c
  ${vlxfile_lzma_src}/common/index.c
  ${vlxfile_lzma_src}/common/index_decoder.c
  ${vlxfile_lzma_src}/common/index_encoder.c
  ${vlxfile_lzma_src}/common/index_hash.c
  ${vlxfile_lzma_src}/common/stream_buffer_decoder.c
  ${vlxfile_lzma_src}/common/stream_buffer_encoder.c
  ${vlxfile_lzma_src}/common/stream_decoder.c
  ${vlxfile_lzma_src}/common/stream_encoder.c
  ${vlxfile_lzma_src}/common/stream_flags_common.c
  ${vlxfile_lzma_src}/common/stream_flags_decoder.c
  ${vlxfile_lzma_src}/common/stream_flags_encoder.c
  ${vlxfile_lzma_src}/common/vli_decoder.c
  ${vlxfile_lzma_src}/common/vli_encoder.c
  ${vlxfile_lzma_src}/common/vli_size.c
  ${vlxfile_lzma_src}/lz/lz_decoder.c
  ${vlxfile_lzma_src}/lz/lz_encoder.c
  ${vlxfile_lzma_src}/lz/lz_encoder_mf.c
  ${vlxfile_lzma_src}/lzma/fastpos_table.c
  ${vlxfile_lzma_src}/lzma/lzma2_decoder.c
  ${vlxfile_lzma_src}/lzma/lzma2_encoder.c
  ${vlxfile_lzma_src}/lzma/lzma_decoder.c
  ${vlxfile_lzma_src}/lzma/lzma_encoder.c
  ${vlxfile_lzma_src}/lzma/lzma_encoder_optimum_fast.c
  ${vlxfile_lzma_src}/lzma/lzma_encoder_optimum_normal.c
  ${vlxfile_lzma_src}/lzma/lzma_encoder_presets.c
  ${vlxfile_lzma_src}/rangecoder/price_table.c)
target_include_directories(vlxfile_lzma SYSTEM PUBLIC ${vlxfile_lzma_src}/api)
target_include_directories(vlxfile_lzma PRIVATE
  ${vlxfile_lzma_src}/common ${vlxfile_lzma_src}/check ${vlxfile_lzma_src}/lz
  ${vlxfile_lzma_src}/lzma ${vlxfile_lzma_src}/rangecoder ${vlxfile_lzma_src}/delta
  ${vlxfile_lzma_src}/simple ${vlxfile_lzma_dir}/src/common)
# The configuration its own build system would work out for this target.
target_compile_definitions(vlxfile_lzma PRIVATE
  HAVE_CHECK_CRC32 HAVE_CHECK_CRC64 HAVE_CHECK_SHA256
  HAVE_DECODERS HAVE_DECODER_LZMA1 HAVE_DECODER_LZMA2
  HAVE_ENCODERS HAVE_ENCODER_LZMA1 HAVE_ENCODER_LZMA2
  HAVE_MF_BT2 HAVE_MF_BT3 HAVE_MF_BT4 HAVE_MF_HC3 HAVE_MF_HC4
  HAVE_STDBOOL_H HAVE__BOOL HAVE_STDINT_H HAVE_INTTYPES_H
  HAVE_VISIBILITY=0 TUKLIB_SYMBOL_PREFIX=lzma_)
# Its header declares the functions as a DLL's imports unless told otherwise.
target_compile_definitions(vlxfile_lzma PUBLIC LZMA_API_STATIC)
# Optimised in every configuration: the tests encode and decode many entries.
target_compile_options(vlxfile_lzma PRIVATE -w -O2)
set_target_properties(vlxfile_lzma PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(vlxfile::lzma ALIAS vlxfile_lzma)
