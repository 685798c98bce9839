# vlxfs.exe end to end under the emulator: mounts in order, a pack vlxfs made
# itself at a mount point, a file name beyond ASCII (the arguments reach the tool
# as UTF-16), byte-exact output, the compatible registry, Zstandard and LZMA
# packs, a failed mount.
#
# Parameters: EMULATOR (its command, '|'-separated), VLXFS, WORK_DIR.
string(REPLACE "|" ";" emulator "${EMULATOR}")
# A UTF-8 locale, so that the emulator hands the arguments and file names on as
# UTF-8 text becomes.
list(PREPEND emulator ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8)

file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/base/textures/wall.txt "base wall\n")
file(WRITE ${WORK_DIR}/mods/textures/wall.txt "mods wall\n")
file(WRITE ${WORK_DIR}/mods/café.txt "summer\n")
file(WRITE ${WORK_DIR}/packed/scripts/init.lua "print(1)\n")
file(WRITE ${WORK_DIR}/packed/été.txt "summer, packed\n")
file(WRITE "${WORK_DIR}/app dir/café.txt" "summer, in the application directory\n")

set(step 0)
# Runs vlxfs with the arguments given after the expected status.
function(vlxfs expected_status)
  math(EXPR next "${step} + 1")
  set(step ${next} PARENT_SCOPE)
  execute_process(COMMAND ${emulator} ${VLXFS} ${ARGN}
                  WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "vlxfs ${ARGN}: status ${status}, not ${expected_status}\n"
                        "out: ${out}\nerr: ${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n[${actual}]\nexpected\n[${expected}]")
  endif()
endfunction()

vlxfs(0 --version)
vlxfs(0 pack base.pak packed)

# Mount order, a pack entry at a mount point, a name beyond ASCII; '\n' stays
# '\n' (standard output carries bytes).
vlxfs(0 --mount mods --mount base --mount base.pak@data
      cat textures/wall.txt data/scripts/init.lua "café.txt" "data/été.txt")
expect_equal("cat" "${out}" "mods wall\nprint(1)\nsummer\nsummer, packed\n")

vlxfs(0 --mount base --mount mods conflicts)
expect_equal("conflicts" "${out}"
  "textures/wall.txt\n  wins    loose file textures/wall.txt in base\n  shadows loose file textures/wall.txt in mods\n1 name has more than one source\n")

vlxfs(0 --mount mods --mount base.pak@data ls)
expect_equal("ls" "${out}"
  "         7          7  mods  café.txt\n       dir          -  base.pak  data/\n       dir          -  mods  textures/\n")

# The compatible registry over the same pack.
vlxfs(0 --pack base.pak cat scripts/init.lua)
expect_equal("registry cat" "${out}" "print(1)\n")

# The walking lookup's base is the current directory: vlxfs runs the command in a
# vlxfs started in the application directory, its arguments quoted for the
# child's command line (a space, a name beyond ASCII).
vlxfs(0 --slow --app-dir "app dir" --path mods cat "café.txt" textures/wall.txt)
expect_equal("walking cat" "${out}" "summer, in the application directory\nmods wall\n")
vlxfs(0 --slow --app-dir "app dir" which "café.txt")
if(NOT out MATCHES "^café.txt: loose file .*app dir.caf")
  message(FATAL_ERROR "the walking lookup's base is not the application directory: ${out}")
endif()

# Packs of the methods besides deflate that vlxfs writes, read back: Zstandard and
# LZMA through the codec libraries built for the target.
string(REPEAT "row of tiles 0123456789\n" 200 level)
file(WRITE ${WORK_DIR}/levels/level.txt "${level}")
foreach(method IN ITEMS zstd lzma)
  vlxfs(0 pack --method ${method} ${method}.pak levels)
  vlxfs(0 --mount ${method}.pak ls)
  if(NOT out MATCHES "^ +4800 +([0-9]+)  ${method}.pak  level.txt\n$")
    message(FATAL_ERROR "the ${method} pack's index: ${out}")
  endif()
  if(NOT CMAKE_MATCH_1 LESS 4800)
    message(FATAL_ERROR "the ${method} pack holds level.txt stored: ${out}")
  endif()
  vlxfs(0 --mount ${method}.pak cat level.txt)
  expect_equal("${method} cat" "${out}" "${level}")
  vlxfs(0 --pack ${method}.pak verify)
  expect_equal("${method} verify" "${out}" "1 entries in 1 pack verified, 0 bad\n")
endforeach()

# A refused name, and a mount that fails.
vlxfs(1 --mount mods cat ../base/textures/wall.txt)
vlxfs(2 --mount nowhere ls)
if(NOT err MATCHES "vlxfs: .*nowhere")
  message(FATAL_ERROR "a failed mount is not named: ${err}")
endif()
message(STATUS "vlxfs.exe: ${step} runs as expected")
