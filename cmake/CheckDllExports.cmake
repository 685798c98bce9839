# Every name that vlxfile.dll exports belongs to the interface of the public
# header: the members of CFileSystem and CFile, vlxfile::GetLastError and
# vlxfile::GetVersion (or a standard-library instantiation that interface uses);
# the library's internal helpers, the nested Lookup and Backend among them, stay
# unexported.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()

# The export names follow the "[Ordinal/Name Pointer] Table" heading, one a line
# ("\t[   3] name"), up to the next empty line. The ordinals go before the text
# becomes a list: CMake does not split a list inside brackets.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${LIBRARY} exports nothing")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(FIND "${table}" "\n" heading_end)
math(EXPR first "${heading_end} + 1")
string(SUBSTRING "${table}" ${first} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX REPLACE "[ \t]*\\[ *[0-9]+\\] " "" table "${table}")
string(REPLACE "\n" ";" mangled "${table}")
list(LENGTH mangled count)

set(listing ${CMAKE_CURRENT_BINARY_DIR}/vlxfile_dll_exports.txt)
file(WRITE ${listing} "${table}\n")
# -n: the names carry no leading underscore to strip.
execute_process(COMMAND ${CXXFILT} -n INPUT_FILE ${listing}
                OUTPUT_VARIABLE demangled RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CXXFILT} failed")
endif()
string(REPLACE "\n" ";" names "${demangled}")

include(${CMAKE_CURRENT_LIST_DIR}/VlxfileExportRules.cmake)
vlxfile_check_exported_names(names)
message(STATUS "exports: ${count} names, only the interface")
