# Every symbol the shared library exports belongs to the interface of the public
# header (or is a standard-library instantiation that interface uses); internal
# helpers stay hidden.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(interface "^((typeinfo|typeinfo name|vtable) for )?vlxfile::(CFileSystem|CFile|GetLastError)[^A-Za-z]")
# Standard-library instantiations (a template function's name may follow its
# return type).
set(standard "^[^(]*(std::|__gnu_cxx::)")
set(linker "^(_init|_fini|_edata|_end|__bss_start)$")
set(unexpected "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
  if(name STREQUAL "" OR name MATCHES "${linker}")
    continue()
  endif()
  if(name MATCHES "vlxfile::(CFileSystem::Lookup|CFile::Backend)" OR
     NOT (name MATCHES "${interface}" OR name MATCHES "${standard}"))
    list(APPEND unexpected "${name}")
  endif()
endforeach()
if(unexpected)
  list(JOIN unexpected "\n  " text)
  message(FATAL_ERROR "exported beyond the interface:\n  ${text}")
endif()
message(STATUS "exports: only the interface")
