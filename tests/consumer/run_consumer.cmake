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
execute_process(COMMAND ${PKG_CONFIG} --libs vlxfile
                OUTPUT_VARIABLE pc_libs RESULT_VARIABLE result)
execute_process(COMMAND ${PKG_CONFIG} --variable=includedir vlxfile
                OUTPUT_VARIABLE pc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(pc_include "${pc_include}" REALPATH)
get_filename_component(expected_include "${prefix}/include" REALPATH)
if(NOT result EQUAL 0 OR NOT pc_libs MATCHES "-lvlxfile" OR NOT pc_include STREQUAL expected_include)
  message(FATAL_ERROR "pkg-config vlxfile gave libs '${pc_libs}', includedir '${pc_include}'")
endif()
if(NOT EXISTS "${pc_include}/vlxfile.h")
  message(FATAL_ERROR "pkg-config's includedir has no vlxfile.h")
endif()
