# Installs the built library into a prefix, then builds and runs a consumer that
# finds it through find_package and checks the pkg-config file.
function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result WORKING_DIRECTORY ${WORK_DIR})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "step failed (${result}): ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

run_step(${CMAKE_COMMAND} --install ${VLXFILE_BUILD_DIR} --prefix ${prefix})
run_step(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/build
         -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${CONSUMER_BUILD_TYPE}
         "-DCMAKE_CXX_FLAGS=${CONSUMER_CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_CXX_FLAGS}")
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_step(${WORK_DIR}/build/consumer)

# The pkg-config file names the library and the header directory.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB pc_dirs ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
list(JOIN pc_dirs ":" pc_path)
set(ENV{PKG_CONFIG_PATH} ${pc_path})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs vlxfile
                OUTPUT_VARIABLE pc_flags RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT pc_flags MATCHES "-lvlxfile" OR NOT pc_flags MATCHES "-I${prefix}/include")
  message(FATAL_ERROR "pkg-config vlxfile gave '${pc_flags}' (${result})")
endif()
