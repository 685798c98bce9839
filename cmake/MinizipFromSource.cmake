# minizip's unzip compiled from the distribution's "minizip" source package, with
# the compiler and the compile options of the build that includes this file: the
# Windows cross build (cmake/VlxfileWindowsCross.cmake) builds it for the target,
# the fuzz build (fuzz/CMakeLists.txt) with the sanitizers and libFuzzer's coverage
# instrumentation. The package is fetched at configure time into the build tree
# with apt-get source, through a private deb-src list derived from the machine's
# own Debian sources and a private apt state, so the system's apt set-up stays as
# it is. Nothing fetched here belongs in the repository.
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

set(VLXFILE_MINIZIP_SOURCE_DIR "" CACHE PATH
    "An unpacked minizip source tree to build; empty: fetch Debian's source package")
set(VLXFILE_MINIZIP_FETCH_DIR ${CMAKE_BINARY_DIR}/minizip-source CACHE PATH
    "Where Debian's minizip source package is fetched and unpacked")

function(vlxfile_deb_src_list out_text)
  set(deb822 /etc/apt/sources.list.d/debian.sources)
  set(one_line /etc/apt/sources.list)
  if(EXISTS ${deb822})
    file(READ ${deb822} text)
    string(REGEX REPLACE "(^|\n)Types:[^\n]*" "\\1Types: deb-src" text "${text}")
  elseif(EXISTS ${one_line})
    file(STRINGS ${one_line} lines REGEX "^deb[ \t]")
    list(TRANSFORM lines REPLACE "^deb[ \t]" "deb-src ")
    list(JOIN lines "\n" text)
    string(APPEND text "\n")
  else()
    message(FATAL_ERROR "minizip: no Debian apt sources found to derive a deb-src list from")
  endif()
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

function(vlxfile_run_apt work_dir)
  execute_process(COMMAND apt-get -q ${ARGN}
                  WORKING_DIRECTORY ${work_dir}
                  RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "minizip: apt-get ${ARGN} failed:\n${output}")
  endif()
endfunction()

# Fetches and unpacks the source package under work_dir; returns the tree's path.
function(vlxfile_fetch_minizip_source work_dir out_dir)
  file(GLOB unpacked LIST_DIRECTORIES true ${work_dir}/minizip-*/unzip.c)
  if(NOT unpacked)
    message(STATUS "minizip: fetching Debian's minizip source package")
    find_program(VLXFILE_DPKG_SOURCE dpkg-source)
    if(NOT VLXFILE_DPKG_SOURCE)
      message(FATAL_ERROR "minizip: apt-get source needs dpkg-source (Debian package dpkg-dev)")
    endif()
    set(apt ${work_dir}/apt)
    file(MAKE_DIRECTORY ${apt}/sources.list.d ${apt}/state/lists/partial
                        ${apt}/cache/archives/partial)
    vlxfile_deb_src_list(sources)
    file(WRITE ${apt}/sources.list.d/deb-src.sources "${sources}")
    file(WRITE ${apt}/sources.list "")
    set(options
      -o Dir::Etc::SourceList=${apt}/sources.list
      -o Dir::Etc::SourceParts=${apt}/sources.list.d
      -o Dir::State=${apt}/state
      -o Dir::Cache=${apt}/cache
      # Root downloads as itself, not as the _apt user, who may not reach the build tree.
      -o APT::Sandbox::User=root)
    vlxfile_run_apt(${work_dir} ${options} update)
    vlxfile_run_apt(${work_dir} ${options} source --only-source minizip)
    file(GLOB unpacked ${work_dir}/minizip-*/unzip.c)
    if(NOT unpacked)
      message(FATAL_ERROR "minizip: the source package did not unpack under ${work_dir}")
    endif()
  endif()
  list(GET unpacked 0 unzip_c)
  get_filename_component(dir ${unzip_c} DIRECTORY)
  set(${out_dir} ${dir} PARENT_SCOPE)
endfunction()

if(VLXFILE_MINIZIP_SOURCE_DIR)
  set(vlxfile_minizip_dir ${VLXFILE_MINIZIP_SOURCE_DIR})
else()
  vlxfile_fetch_minizip_source(${VLXFILE_MINIZIP_FETCH_DIR} vlxfile_minizip_dir)
endif()
message(STATUS "minizip: unzip from ${vlxfile_minizip_dir}")

add_library(vlxfile_minizip STATIC
  ${vlxfile_minizip_dir}/unzip.c
  ${vlxfile_minizip_dir}/ioapi.c)
target_include_directories(vlxfile_minizip SYSTEM PUBLIC ${vlxfile_minizip_dir})
target_link_libraries(vlxfile_minizip PUBLIC ZLIB::ZLIB)
set_target_properties(vlxfile_minizip PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(vlxfile::minizip ALIAS vlxfile_minizip)
