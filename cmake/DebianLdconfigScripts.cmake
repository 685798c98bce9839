# Run by CPack after it has written the Debian packages (CPACK_POST_BUILD_SCRIPTS).
# For a package with a shared library under /usr/lib, CPack's DEB generator writes
# a postinst and a postrm that only call ldconfig; Debian has the ldconfig trigger
# for that, which the library's package activates (cmake/debian/triggers). This
# takes those two scripts out of each package that has them and builds the package
# again with dpkg-deb from the same files: root-owned, gzip-compressed, as CPack
# made it. A maintainer script that does anything else is left alone and fails the
# packaging, so that nothing of substance is ever dropped.
find_program(VLXFILE_DPKG_DEB dpkg-deb REQUIRED)

# CPack's scripts, line by line: the shell, set -e, one test of the action, ldconfig.
function(vlxfile_is_ldconfig_script script out)
  file(READ ${script} text)
  foreach(line IN ITEMS "#!/bin/sh" "set -e" "if \\[ \"\\$1\" = \"(configure|remove)\" \\]. then"
                        "ldconfig" "fi")
    string(REGEX REPLACE "(^|\n)[ \t]*${line}[ \t]*(\n|$)" "\\1" text "${text}")
  endforeach()
  if(text MATCHES "^[ \t\n]*$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/vlxfile-repack)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${VLXFILE_DPKG_DEB} --raw-extract ${deb} ${tree}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
  endif()
  set(dropped "")
  foreach(name IN ITEMS postinst postrm)
    set(script ${tree}/DEBIAN/${name})
    if(EXISTS ${script})
      vlxfile_is_ldconfig_script(${script} only_ldconfig)
      if(NOT only_ldconfig)
        message(FATAL_ERROR "${deb}: the ${name} script does more than call ldconfig")
      endif()
      file(REMOVE ${script})
      list(APPEND dropped ${name})
    endif()
  endforeach()
  if(dropped)
    # An unpacking user's umask must not make the files group- or world-writable.
    execute_process(COMMAND chmod -R go-w ${tree})
    execute_process(COMMAND ${VLXFILE_DPKG_DEB} --root-owner-group -Zgzip --build ${tree} ${deb}
                    RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "dpkg-deb could not build ${deb} again")
    endif()
    message(STATUS "${deb}: without CPack's ldconfig calls (${dropped}); the trigger does it")
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
