# libcurl for the HTTP byte source (Debian's libcurl4-openssl-dev or
# libcurl4-gnutls-dev), linked privately. Where it is absent (the Windows cross
# build) the library builds without it and MakeHttpSource says so.
# vlxfile_link_curl(<target>...) links it into each target and defines
# VLXFILE_HAVE_CURL for their sources.
include_guard(GLOBAL)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(VLXFILE_CURL_FOUND OFF)
else()
  find_package(CURL QUIET)
  set(VLXFILE_CURL_FOUND ${CURL_FOUND})
endif()
if(NOT VLXFILE_CURL_FOUND)
  message(STATUS "vlxfile: libcurl not found, HTTP sources are not built in")
endif()

function(vlxfile_link_curl)
  if(VLXFILE_CURL_FOUND)
    foreach(target IN LISTS ARGN)
      target_link_libraries(${target} PRIVATE CURL::libcurl)
      target_compile_definitions(${target} PRIVATE VLXFILE_HAVE_CURL)
    endforeach()
  endif()
endfunction()
