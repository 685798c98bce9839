# What a build of vlxfile may export: the members of CFileSystem and CFile,
# vlxfile::GetLastError and vlxfile::GetVersion, the modern interface's Vfs,
# Reader, Status, StatusCodeName, ByteSource, MakeFileSource and
# MakeMemorySource, MakeHttpSource, the name rules of <vlxfile/names.h> (Utf8SequenceLength,
# MatchesWildcard, SystemPath), and standard-library
# instantiations that interface uses (a template function's name may follow its
# return type). The nested internal helpers Lookup and Backend never. Each free
# function of the interface must be among the names. Takes the name of a list
# variable; fails with the names that break the rule.
function(vlxfile_check_exported_names list_var)
  set(interface "^((typeinfo|typeinfo name|vtable) for )?vlxfile::(CFileSystem|CFile|GetLastError|GetVersion|Vfs|Reader|Status|StatusCodeName|ByteSource|ArchiveFormat|MakeFileSource|MakeMemorySource|MakeHttpSource|Utf8SequenceLength|MatchesWildcard|SystemPath)([^A-Za-z]|$)")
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
  # A demangled function name ends before its '(' or an ABI tag ("[abi:cxx11]");
  # a return type may precede it.
  set(missing "")
  foreach(function IN ITEMS GetLastError GetVersion StatusCodeName Utf8SequenceLength
                            MatchesWildcard SystemPath MakeFileSource MakeMemorySource
                            MakeHttpSource)
    set(found FALSE)
    foreach(name IN LISTS ${list_var})
      if(name MATCHES "(^| )vlxfile::${function}(\\[abi:[A-Za-z0-9_]+\\])*\\(")
        set(found TRUE)
        break()
      endif()
    endforeach()
    if(NOT found)
      list(APPEND missing "vlxfile::${function}")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "not exported:\n  ${text}")
  endif()
endfunction()
