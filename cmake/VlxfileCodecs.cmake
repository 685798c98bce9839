# The decoders of zip methods besides deflate: Zstandard (libzstd), LZMA and xz
# (liblzma) and bzip2 (libbz2), Debian's libzstd-dev, liblzma-dev and libbz2-dev,
# linked privately like zlib. The Windows cross build compiles the three for the
# target from Debian's source packages instead (ZstdFromSource.cmake,
# LzmaFromSource.cmake, Bzip2FromSource.cmake). vlxfile_codec_sources(<var>) sets
# <var> to the source that makes the decoders: src/archive/codecs/libraries.cpp
# where the build has the libraries, else src/archive/codecs/none.cpp, which
# refuses those methods as undecodable. vlxfile_link_codecs(<target>...) links
# them privately into each target.
include_guard(GLOBAL)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(ZstdFromSource)
  include(LzmaFromSource)
  include(Bzip2FromSource)
  set(VLXFILE_CODEC_TARGETS vlxfile::zstd vlxfile::lzma vlxfile::bzip2)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VLXFILE_ZSTD REQUIRED IMPORTED_TARGET libzstd)
  pkg_check_modules(VLXFILE_LZMA REQUIRED IMPORTED_TARGET liblzma)
  find_package(BZip2 REQUIRED)
  set(VLXFILE_CODEC_TARGETS PkgConfig::VLXFILE_ZSTD PkgConfig::VLXFILE_LZMA BZip2::BZip2)
endif()
set(VLXFILE_CODECS_FOUND ON)

function(vlxfile_codec_sources var)
  if(VLXFILE_CODECS_FOUND)
    set(${var} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/archive/codecs/libraries.cpp PARENT_SCOPE)
  else()
    set(${var} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/archive/codecs/none.cpp PARENT_SCOPE)
  endif()
endfunction()

function(vlxfile_link_codecs)
  if(VLXFILE_CODECS_FOUND)
    foreach(target IN LISTS ARGN)
      target_link_libraries(${target} PRIVATE ${VLXFILE_CODEC_TARGETS})
    endforeach()
  endif()
endfunction()
