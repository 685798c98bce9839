# The steps of the test scripts that build and run things outside the test build
# (cmake -P scripts). Each script defines WORK_DIR, its scratch directory.
include_guard(GLOBAL)

# run_step(<command> <argument>...): runs the command in WORK_DIR; a failure ends
# the script with the command's output.
function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result WORKING_DIRECTORY ${WORK_DIR}
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "step failed (${result}): ${ARGN}\n${output}")
  endif()
endfunction()

# install_into_fresh_prefix(<out_prefix>): empties WORK_DIR and installs the build
# in VLXFILE_BUILD_DIR into <out_prefix>, a prefix under it.
function(install_into_fresh_prefix out_prefix)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
  set(prefix ${WORK_DIR}/prefix)
  run_step(${CMAKE_COMMAND} --install ${VLXFILE_BUILD_DIR} --prefix ${prefix})
  set(${out_prefix} ${prefix} PARENT_SCOPE)
endfunction()
