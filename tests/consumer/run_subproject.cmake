# Configures and builds a project that includes vlxfile's source tree by
# add_subdirectory (as FetchContent_MakeAvailable does with the tree it fetched),
# then runs its test. That project turns
# BUILD_TESTING on for itself: its build must hold its own program and test and
# nothing of vlxfile's tests, tool or packaging; it uses vlxfile::vlxfile. Only the
# host is built (it needs the library and nothing else), with few jobs.
#
# -DCONSUMER_SOURCE_DIR=<project> -DVLXFILE_SOURCE_DIR=<vlxfile> -DWORK_DIR=<scratch>
# -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> [-DJOBS=<n>]
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_steps.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/build_checks.cmake)
if(NOT JOBS)
  set(JOBS 2)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
vlxfile_query_targets(${build})
run_step(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${build} -DCMAKE_BUILD_TYPE=Debug
         -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
         -DVLXFILE_SOURCE_DIR=${VLXFILE_SOURCE_DIR})

vlxfile_expect_executables(${build} consumer)
vlxfile_expect_tests(${build} consumer)
# CPack's configuration is the including project's: vlxfile writes none.
if(EXISTS ${build}/CPackConfig.cmake)
  message(FATAL_ERROR "vlxfile wrote a CPack configuration into ${build}")
endif()

run_step(${CMAKE_COMMAND} --build ${build} --target consumer --parallel ${JOBS})
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --output-on-failure WORKING_DIRECTORY ${build}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the including project's test failed (${result}):\n${output}")
endif()
