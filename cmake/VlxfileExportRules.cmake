# What a build of vlxfile may export: the members of CFileSystem and CFile,
# vlxfile::GetLastError and vlxfile::GetVersion, the modern interface's Vfs,
# Reader, Status and StatusCodeName, and standard-library instantiations that interface uses
# (a template function's name may follow its return type). The nested internal
# helpers Lookup and Backend never. Takes the name of a list variable; fails with
# the names that break the rule.
function(vlxfile_check_exported_names list_var)
  set(interface "^((typeinfo|typeinfo name|vtable) for )?vlxfile::(CFileSystem|CFile|GetLastError|GetVersion|Vfs|Reader|Status|StatusCodeName)[^A-Za-z]")
  # A standard function template whose return type is a decltype begins with it.
  set(standard "^(decltype \\(.*\\) )?[^(]*(std::|__gnu_cxx::)")
  set(internal "vlxfile::(CFileSystem::Lookup|CFile::Backend)")
  set(unexpected "")
  foreach(name IN LISTS ${list_var})
    if(name STREQUAL "")
      continue()
    endif()
    if(name MATCHES "${internal}" OR NOT (name MATCHES "${interface}" OR name MATCHES "${standard}"))
      list(APPEND unexpected "${name}")
    endif()
  endforeach()
  if(unexpected)
    list(JOIN unexpected "\n  " text)
    message(FATAL_ERROR "exported beyond the interface:\n  ${text}")
  endif()
endfunction()
