# vlxfile_check_pkg_config(<pkgconfig dir> <prefix>): the pkg-config file of an
# installed vlxfile gives a consumer its header directory and -lvlxfile and
# nothing else: no other package's flags (minizip's include directory would put
# its crypt.h before the system's) and no library that is not installed, static
# linking included.
function(vlxfile_check_pkg_config pc_dir prefix)
  find_program(PKG_CONFIG pkg-config REQUIRED)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
  set(queries cflags=--cflags libs=--libs static=--static|--libs requires=--print-requires
              requires_private=--print-requires-private includedir=--variable=includedir)
  foreach(query IN LISTS queries)
    string(REGEX MATCH "^[a-z_]+" name "${query}")
    string(REGEX REPLACE "^[a-z_]+=" "" arguments "${query}")
    string(REPLACE "|" ";" arguments "${arguments}")
    execute_process(COMMAND ${PKG_CONFIG} ${arguments} vlxfile
                    OUTPUT_VARIABLE out RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "pkg-config ${arguments} vlxfile failed")
    endif()
    string(REGEX REPLACE "[ \t]+" " " out "${out}")
    set(pc_${name} "${out}")
  endforeach()

  get_filename_component(include_dir "${pc_includedir}" REALPATH)
  get_filename_component(expected_include "${prefix}/include" REALPATH)
  if(NOT include_dir STREQUAL expected_include OR NOT EXISTS "${include_dir}/vlxfile.h")
    message(FATAL_ERROR "pkg-config's includedir is '${include_dir}', not ${expected_include}")
  endif()
  if(NOT pc_cflags MATCHES "^-I[^ ]+/include$")
    message(FATAL_ERROR "pkg-config --cflags vlxfile gave '${pc_cflags}'")
  endif()
  foreach(libs IN ITEMS "${pc_libs}" "${pc_static}")
    if(NOT libs MATCHES "^-L[^ ]+ -lvlxfile$")
      message(FATAL_ERROR "pkg-config vlxfile links '${libs}', not only -lvlxfile")
    endif()
  endforeach()
  if(NOT "${pc_requires}${pc_requires_private}" STREQUAL "")
    message(FATAL_ERROR "pkg-config vlxfile requires '${pc_requires}' "
                        "'${pc_requires_private}'")
  endif()
endfunction()
