# The header carries the version as macros (VLXFILE_VERSION_MAJOR, _MINOR, _PATCH
# and _STRING) for hosts to test at compile time; they must say what project()
# says, or a host would be told one version and linked against another.
function(vlxfile_check_header_version header)
  file(STRINGS ${header} lines REGEX "^#define VLXFILE_VERSION_[A-Z]+ ")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define VLXFILE_VERSION_([A-Z]+) \"?([0-9.]+)\"?$")
      set(version_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(numbers "${version_MAJOR}.${version_MINOR}.${version_PATCH}")
  if(NOT numbers STREQUAL PROJECT_VERSION OR NOT version_STRING STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${header} says version ${numbers} (string \"${version_STRING}\"); "
                        "the project is ${PROJECT_VERSION}")
  endif()
endfunction()
