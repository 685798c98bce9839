# The decoders of zip methods besides deflate: Zstandard (libzstd), LZMA and xz
# (liblzma) and bzip2 (libbz2), Debian's libzstd-dev, liblzma-dev and libbz2-dev,
# linked privately like zlib. vlxfile_codec_sources(<var>) sets <var> to the
# source that makes them: src/archive/codecs/libraries.cpp where the build has the
# libraries, else src/archive/codecs/none.cpp, which refuses those methods as
# undecodable (the Windows cross build, which has no MinGW build of them).
# vlxfile_link_codecs(<target>...) links them privately into each target.
include_guard(GLOBAL)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(VLXFILE_CODECS_FOUND OFF)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VLXFILE_ZSTD REQUIRED IMPORTED_TARGET libzstd)
  pkg_check_modules(VLXFILE_LZMA REQUIRED IMPORTED_TARGET liblzma)
  find_package(BZip2 REQUIRED)
  set(VLXFILE_CODECS_FOUND ON)
endif()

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
      target_link_libraries(${target} PRIVATE PkgConfig::VLXFILE_ZSTD PkgConfig::VLXFILE_LZMA
                                              BZip2::BZip2)
    endforeach()
  endif()
endfunction()
