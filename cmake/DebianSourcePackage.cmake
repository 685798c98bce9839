# Fetches one of the distribution's source packages at configure time into the
# build tree with apt-get source, through a private deb-src list derived from the
# machine's own Debian sources and a private apt state, so the system's apt set-up
# stays as it is. Nothing fetched here belongs in the repository.
include_guard(GLOBAL)

# The machine's Debian sources as a deb-src list, in the format they are in.
function(vlxfile_deb_src_list package out_text)
  set(deb822 /etc/apt/sources.list.d/debian.sources)
  set(one_line /etc/apt/sources.list)
  if(EXISTS ${deb822})
    file(READ ${deb822} text)
    string(REGEX REPLACE "(^|\n)Types:[^\n]*" "\\1Types: deb-src" text "${text}")
  elseif(EXISTS ${one_line})
    file(STRINGS ${one_line} lines REGEX "^deb[ \t]")
    list(TRANSFORM lines REPLACE "^deb[ \t]" "deb-src ")
    list(JOIN lines "\n" text)
    string(APPEND text "\n")
  else()
    message(FATAL_ERROR "${package}: no Debian apt sources found to derive a deb-src list from")
  endif()
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# vlxfile_run_apt(<package> <work_dir> <apt-get arguments>...)
function(vlxfile_run_apt package work_dir)
  execute_process(COMMAND apt-get -q ${ARGN}
                  WORKING_DIRECTORY ${work_dir}
                  RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${package}: apt-get ${ARGN} failed:\n${output}")
  endif()
endfunction()

# vlxfile_fetch_debian_source(<package> <work_dir> <marker> <out_dir>)
# Unpacks <package>'s source under <work_dir> unless a tree holding the relative
# file <marker> is already there; sets <out_dir> to that tree's top directory.
function(vlxfile_fetch_debian_source package work_dir marker out_dir)
  file(GLOB unpacked ${work_dir}/${package}-*/${marker})
  if(NOT unpacked)
    message(STATUS "${package}: fetching Debian's ${package} source package")
    find_program(VLXFILE_DPKG_SOURCE dpkg-source)
    if(NOT VLXFILE_DPKG_SOURCE)
      message(FATAL_ERROR "${package}: apt-get source needs dpkg-source (Debian package dpkg-dev)")
    endif()
    set(apt ${work_dir}/apt)
    file(MAKE_DIRECTORY ${apt}/sources.list.d ${apt}/state/lists/partial
                        ${apt}/cache/archives/partial)
    vlxfile_deb_src_list(${package} sources)
    file(WRITE ${apt}/sources.list.d/deb-src.sources "${sources}")
    file(WRITE ${apt}/sources.list "")
    set(options
      -o Dir::Etc::SourceList=${apt}/sources.list
      -o Dir::Etc::SourceParts=${apt}/sources.list.d
      -o Dir::State=${apt}/state
      -o Dir::Cache=${apt}/cache
      # Root downloads as itself, not as the _apt user, who may not reach the build tree.
      -o APT::Sandbox::User=root)
    vlxfile_run_apt(${package} ${work_dir} ${options} update)
    vlxfile_run_apt(${package} ${work_dir} ${options} source --only-source ${package})
    file(GLOB unpacked ${work_dir}/${package}-*/${marker})
    if(NOT unpacked)
      message(FATAL_ERROR "${package}: the source package did not unpack under ${work_dir}")
    endif()
  endif()
  list(GET unpacked 0 marker_path)
  string(LENGTH "${marker}" marker_length)
  string(LENGTH "${marker_path}" path_length)
  math(EXPR top_length "${path_length} - ${marker_length} - 1")
  string(SUBSTRING "${marker_path}" 0 ${top_length} top)
  set(${out_dir} ${top} PARENT_SCOPE)
endfunction()
