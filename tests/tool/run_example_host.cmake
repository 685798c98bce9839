# Installs the built library into a prefix, builds examples/host.cpp against it
# through find_package, lays out the example data set with a pack that vlxfs
# makes, and checks what the host reports.
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_steps.cmake)

install_into_fresh_prefix(prefix)
run_step(${CMAKE_COMMAND} -S ${EXAMPLES_DIR} -B ${WORK_DIR}/build
         -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${HOST_BUILD_TYPE}
         "-DCMAKE_CXX_FLAGS=${HOST_CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${HOST_CXX_FLAGS}")
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

set(data ${WORK_DIR}/data)
file(COPY ${EXAMPLES_DIR}/data/app ${EXAMPLES_DIR}/data/base ${EXAMPLES_DIR}/data/mods
     DESTINATION ${data})
run_step(${VLXFS} pack ${data}/app/base.pak ${EXAMPLES_DIR}/data/pack)

execute_process(COMMAND ${WORK_DIR}/build/host ${data}/app ${data}/base ${data}/mods
                WORKING_DIRECTORY ${WORK_DIR}
                OUTPUT_VARIABLE output RESULT_VARIABLE result)
message(STATUS "host said:\n${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "host failed (${result})")
endif()
foreach(expected
    "config/game.ini: pack entry [^\n]*\\\\app\\\\config\\\\game.ini\n  81 bytes: ; from base.pak"
    "textures/wall.txt: loose file [^\n]*base[/\\\\]textures[/\\\\]wall.txt\n  [0-9]+ bytes: brick wall"
    "readme.txt: loose file [^\n]*app[/\\\\]readme.txt\n"
    "no/such/file.txt: miss \\(not found anywhere\\)\n"
    "textures/sky.txt in group 0x1 \\(pack\\): sky from base.pak"
    "sounds/hit.txt in group 0x1 \\(disk\\): hit sound")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "the host's output lacks: ${expected}")
  endif()
endforeach()
