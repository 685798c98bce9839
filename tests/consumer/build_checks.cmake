# What a configured build tree holds, read back through CMake's file API and
# CTest: its executables and its tests. The build scripts of this directory use
# them to check that a build holds nothing of vlxfile's test suite.
include_guard(GLOBAL)

# vlxfile_query_targets(<build_dir>): asks the next configure of <build_dir> for
# its code model.
function(vlxfile_query_targets build_dir)
  file(WRITE ${build_dir}/.cmake/api/v1/query/codemodel-v2 "")
endfunction()

# vlxfile_executables(<build_dir> <out_list>): the names of the executable targets
# the configure step defined, sorted.
function(vlxfile_executables build_dir out_list)
  set(reply ${build_dir}/.cmake/api/v1/reply)
  file(GLOB index ${reply}/index-*.json)
  list(LENGTH index count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${build_dir}: no single code model reply (${index})")
  endif()
  file(READ ${index} text)
  string(JSON codemodel_file GET "${text}" reply codemodel-v2 jsonFile)
  file(READ ${reply}/${codemodel_file} codemodel)
  string(JSON target_count LENGTH "${codemodel}" configurations 0 targets)
  set(executables "")
  if(target_count GREATER 0)
    math(EXPR last "${target_count} - 1")
    foreach(i RANGE ${last})
      string(JSON target_file GET "${codemodel}" configurations 0 targets ${i} jsonFile)
      file(READ ${reply}/${target_file} target)
      string(JSON type GET "${target}" type)
      if(type STREQUAL "EXECUTABLE")
        string(JSON name GET "${target}" name)
        list(APPEND executables ${name})
      endif()
    endforeach()
  endif()
  list(SORT executables)
  set(${out_list} "${executables}" PARENT_SCOPE)
endfunction()

# vlxfile_expect_executables(<build_dir> <name>...): the build defines exactly
# these executables (none when no name is given).
function(vlxfile_expect_executables build_dir)
  vlxfile_executables(${build_dir} found)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT "${found}" STREQUAL "${expected}")
    message(FATAL_ERROR "${build_dir} defines the executables '${found}', not '${expected}'")
  endif()
endfunction()

# vlxfile_expect_tests(<build_dir> <name>...): CTest finds exactly these tests in
# the build (none when no name is given).
function(vlxfile_expect_tests build_dir)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N WORKING_DIRECTORY ${build_dir}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE listing)
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" lines "${listing}")
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
    list(APPEND found ${name})
  endforeach()
  list(SORT found)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT "${found}" STREQUAL "${expected}")
    message(FATAL_ERROR "${build_dir} holds the tests '${found}', not '${expected}':\n${listing}")
  endif()
endfunction()
