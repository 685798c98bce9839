# vlxfile configured as a distribution or a fuzzing service does: flags of its own
# (optimisation and sanitizers in CMAKE_<LANG>_FLAGS, build type None) and
# BUILD_TESTING=OFF. The configure must define no test and no test program, take
# the flags as given and add no -Werror; the library must build with them (only the
# library is built, with few jobs).
#
# -DVLXFILE_SOURCE_DIR=<vlxfile> -DWORK_DIR=<scratch> -DC_COMPILER=<cc>
# -DCXX_COMPILER=<c++> [-DJOBS=<n>]
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_steps.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/build_checks.cmake)
if(NOT JOBS)
  set(JOBS 2)
endif()

set(flags "-O1 -fsanitize=address,undefined")
file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
vlxfile_query_targets(${build})
run_step(${CMAKE_COMMAND} -S ${VLXFILE_SOURCE_DIR} -B ${build} -DCMAKE_BUILD_TYPE=None
         -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
         "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_CXX_FLAGS=${flags}"
         -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined
         -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined
         -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF)

# The tool is part of the build; no test program is.
vlxfile_expect_executables(${build} vlxfs)
vlxfile_expect_tests(${build})
if(EXISTS ${build}/tests)
  message(FATAL_ERROR "BUILD_TESTING=OFF, yet the build has a tests directory")
endif()

file(READ ${build}/compile_commands.json commands)
string(FIND "${commands}" "-Werror" werror)
if(NOT werror EQUAL -1)
  message(FATAL_ERROR "a compile command of the build has -Werror")
endif()
string(FIND "${commands}" "${flags}" given)
if(given EQUAL -1)
  message(FATAL_ERROR "the compile commands lack the flags '${flags}'")
endif()

run_step(${CMAKE_COMMAND} --build ${build} --target vlxfile --parallel ${JOBS})
