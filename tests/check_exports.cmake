# Every symbol the shared library exports belongs to the interface of the public
# header; internal helpers stay hidden.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
  # Symbols the linker defines in every shared object.
  if(NOT name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$")
    list(APPEND names "${name}")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/VlxfileExportRules.cmake)
vlxfile_check_exported_names(names)
message(STATUS "exports: only the interface")
