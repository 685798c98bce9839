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

# The host of the modern interface on the same data set, with a save directory.
execute_process(COMMAND ${WORK_DIR}/build/vfs_host ${data}/app ${data}/base ${data}/mods
                        ${WORK_DIR}/saves
                WORKING_DIRECTORY ${WORK_DIR}
                OUTPUT_VARIABLE output RESULT_VARIABLE result)
message(STATUS "vfs_host said:\n${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "vfs_host failed (${result})")
endif()
foreach(expected
    "  textures/sky.txt \\([0-9]+ bytes\\) from [^\n]*mods\n"
    "  textures/wall.txt \\([0-9]+ bytes\\) from [^\n]*mods\n"
    "config/game.ini: pack entry in [^\n]*base.pak\n  81 bytes: ; from base.pak"
    "textures/wall.txt: loose file in [^\n]*mods\n"
    "sounds/hit.txt: loose file in [^\n]*base\n  [0-9]+ bytes: hit sound"
    "dlc/scripts/init.lua: pack entry in dlc\n"
    "no/such/file.txt: miss \\(not found anywhere\\)\n"
    "loaded 5 of 6 files on 4 threads \\([0-9]+ bytes\\); the batch: 1 of 6 files failed; the first: [^\n]*no/such/file.txt"
    "streamed config/game.ini: 81 bytes in 6 reads, rewound: yes"
    "saves/slot1/progress.sav: loose file in [^\n]*saves\n  18 bytes: level=2 score=1250")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "vfs_host's output lacks: ${expected}")
  endif()
endforeach()
