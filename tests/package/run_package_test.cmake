# Builds the Debian packages as a Debian package build does (build type None, the
# flags of dpkg-buildflags, BUILD_TESTING=OFF), checks them with lintian, unpacks
# them into a scratch root with dpkg -x and builds and runs a host against that
# root, through the CMake package and through pkg-config. Checks each package's
# contents and its Depends line. The build is also every packager's build (a
# distribution's, a fuzzing service's: flags and build type of their own, no
# tests): its configure must define no test and no test program, take the flags as
# given and add no -Werror.
#
# -DSOURCE_DIR=<project> -DWORK_DIR=<scratch> [-DJOBS=<n>]. Without the Debian
# tools it prints "SKIP: ..." and ends, which the test's SKIP_REGULAR_EXPRESSION
# reports as skipped.
cmake_minimum_required(VERSION 3.20)

foreach(tool IN ITEMS dpkg-deb dpkg-shlibdeps dpkg-buildflags file lintian)
  find_program(tool_${tool} ${tool})
  if(NOT tool_${tool})
    message("SKIP: ${tool} is missing (Debian packages dpkg, dpkg-dev, file, lintian)")
    return()
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_steps.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../consumer/build_checks.cmake)

# A fresh tree each run: a packager configures from scratch, and what an earlier
# configure left (a cache, a test listing) must not pass or fail the checks below.
set(build ${WORK_DIR}/release)
set(packages ${build}/packages)
set(root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
if(NOT JOBS)
  set(JOBS 2)
endif()
# Debian's flags, joined as debhelper hands them to CMake (CPPFLAGS before the
# compiler's own flags).
foreach(name IN ITEMS CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${tool_dpkg-buildflags} --get ${name} WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE deb_${name} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
set(cxx_flags "${deb_CPPFLAGS} ${deb_CXXFLAGS}")
vlxfile_query_targets(${build})
run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DCMAKE_BUILD_TYPE=None
         "-DCMAKE_C_FLAGS=${deb_CPPFLAGS} ${deb_CFLAGS}" "-DCMAKE_CXX_FLAGS=${cxx_flags}"
         "-DCMAKE_EXE_LINKER_FLAGS=${deb_LDFLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${deb_LDFLAGS}"
         -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr)

# ---- The packager's build: the tool and no test, the flags as given -------------------
vlxfile_expect_executables(${build} vlxfs)
vlxfile_expect_tests(${build})
if(EXISTS ${build}/tests)
  message(FATAL_ERROR "BUILD_TESTING=OFF, yet the build has a tests directory")
endif()
file(READ ${build}/compile_commands.json commands)
# Debian's own flags hold -Werror=format-security; only the bare flag is vlxfile's.
if(commands MATCHES "-Werror[ \"]")
  message(FATAL_ERROR "a compile command of the build has -Werror")
endif()
string(FIND "${commands}" "${cxx_flags}" given)
if(given EQUAL -1)
  message(FATAL_ERROR "the compile commands lack the flags '${cxx_flags}'")
endif()

run_step(${CMAKE_COMMAND} --build ${build} --parallel ${JOBS})
run_step(${CMAKE_COMMAND} --build ${build} --target package)

# ---- The packages: names, contents, dependencies --------------------------------
file(STRINGS ${SOURCE_DIR}/include/vlxfile.h version_line
     REGEX "^#define VLXFILE_VERSION_STRING ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" version "${version_line}")
string(REGEX REPLACE "\\..*" "" major "${version}")

function(package_file name out)
  file(GLOB deb ${packages}/${name}_${version}_*.deb)
  if(NOT deb)
    message(FATAL_ERROR "no package ${name} ${version} in ${packages}")
  endif()
  set(${out} ${deb} PARENT_SCOPE)
endfunction()

function(expect_depends deb pattern)
  execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT depends MATCHES "${pattern}")
    message(FATAL_ERROR "${deb}: Depends '${depends}' does not match '${pattern}'")
  endif()
  message(STATUS "${deb}: Depends: ${depends}")
endfunction()

# expect_contents(<deb> <pattern>... [NOT <pattern>...]): the package holds a file
# matching each pattern before NOT and none matching a pattern after it.
function(expect_contents deb)
  execute_process(COMMAND dpkg-deb --fsys-tarfile ${deb} COMMAND tar -t
                  OUTPUT_VARIABLE listing)
  set(wanted TRUE)
  foreach(pattern IN LISTS ARGN)
    if(pattern STREQUAL "NOT")
      set(wanted FALSE)
    elseif(wanted AND NOT listing MATCHES "${pattern}")
      message(FATAL_ERROR "${deb} holds no ${pattern}:\n${listing}")
    elseif(NOT wanted AND listing MATCHES "${pattern}")
      message(FATAL_ERROR "${deb} holds ${pattern}:\n${listing}")
    endif()
  endforeach()
endfunction()

string(REPLACE "." "\\." version_re "${version}")
set(exact_runtime "libvlxfile${major} \\(= ${version_re}\\)")

package_file(libvlxfile${major} runtime_deb)
expect_depends(${runtime_deb} "libminizip1[ ,(]")
expect_contents(${runtime_deb} "/libvlxfile\\.so\\.${major}\n" "/libvlxfile\\.so\\.${version_re}\n"
                NOT "/include/" "\\.a\n" "/libvlxfile\\.so\n" "/bin/")

package_file(libvlxfile-dev dev_deb)
expect_depends(${dev_deb} "^${exact_runtime}$")
expect_contents(${dev_deb} "/include/vlxfile\\.h\n" "/include/vlxfile/vfs\\.h\n"
                "/include/vlxfile/names\\.h\n" "/libvlxfile\\.so\n"
                "/cmake/vlxfile/vlxfileConfig\\.cmake\n" "/pkgconfig/vlxfile\\.pc\n"
                NOT "\\.a\n" "/libvlxfile\\.so\\.[0-9.]+\n" "Minizip")

# The tool's package exists when the build has the tool's install rules.
file(STRINGS ${build}/CPackConfig.cmake components REGEX "^set\\(CPACK_COMPONENTS_ALL ")
set(debs ${runtime_deb} ${dev_deb})
if(components MATCHES "[\";]vlxfs[\";]")
  package_file(vlxfs tool_deb)
  expect_depends(${tool_deb} "(^|, )${exact_runtime}(,|$)")
  expect_contents(${tool_deb} "/usr/bin/vlxfs\n" "/man1/vlxfs\\.1\\.gz\n" NOT "/man1/vlxfs\\.1\n")
  list(APPEND debs ${tool_deb})
endif()

file(GLOB all_debs ${packages}/*.deb)
list(LENGTH all_debs count)
list(LENGTH debs expected_count)
if(NOT count EQUAL expected_count)
  message(FATAL_ERROR "unexpected packages: ${all_debs}")
endif()

# Each package documents itself: its copyright file and the changelog.
foreach(deb IN LISTS debs)
  execute_process(COMMAND dpkg-deb -f ${deb} Package OUTPUT_VARIABLE name
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  expect_contents(${deb} "\\./usr/share/doc/${name}/copyright\n"
                  "\\./usr/share/doc/${name}/changelog\\.gz\n")
endforeach()

# The library's package updates the loader's cache through the ldconfig trigger,
# with no maintainer script.
execute_process(COMMAND dpkg-deb -I ${runtime_deb} triggers OUTPUT_VARIABLE triggers)
if(NOT triggers MATCHES "^activate-noawait ldconfig\n$")
  message(FATAL_ERROR "${runtime_deb}: triggers '${triggers}'")
endif()
foreach(deb IN LISTS debs)
  execute_process(COMMAND dpkg-deb -I ${deb} OUTPUT_VARIABLE control_listing)
  if(control_listing MATCHES "lines +[*]? +(preinst|postinst|prerm|postrm)[ \n]")
    message(FATAL_ERROR "${deb} has a maintainer script:\n${control_listing}")
  endif()
endforeach()

# ---- lintian: no error and no warning ----------------------------------------------
# What lintian says beyond errors and warnings (its informational tags) is shown.
execute_process(COMMAND ${tool_lintian} --display-info --fail-on error,warning ${debs}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REGEX REPLACE "[^\n]*running with root privileges is not recommended![^\n]*\n?" ""
       errors "${errors}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian (${result}):\n${output}${errors}")
endif()
message(STATUS "lintian: no error, no warning\n${output}${errors}")

foreach(deb IN LISTS debs)
  run_step(dpkg -x ${deb} ${root})
endforeach()

# ---- A host built against the unpacked root ---------------------------------------
file(GLOB pc_file ${root}/usr/lib/*/pkgconfig/vlxfile.pc ${root}/usr/lib/pkgconfig/vlxfile.pc)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)
include(${SOURCE_DIR}/tests/consumer/check_pkg_config.cmake)
vlxfile_check_pkg_config(${pc_dir} ${root}/usr)

set(vfs_host_source ${SOURCE_DIR}/tests/consumer/vfs_main.cpp)
if(EXISTS ${SOURCE_DIR}/examples/vfs_host.cpp)
  set(vfs_host_source ${SOURCE_DIR}/examples/vfs_host.cpp)
endif()
if(EXISTS ${SOURCE_DIR}/examples/host.cpp)
  set(host_source ${SOURCE_DIR}/examples/host.cpp)
  # The host runs in a copy of the example data set.
  file(COPY ${SOURCE_DIR}/examples/ DESTINATION ${WORK_DIR}/run)
else()
  set(host_source ${SOURCE_DIR}/tests/consumer/main.cpp)
  file(MAKE_DIRECTORY ${WORK_DIR}/run)
endif()
message(STATUS "host: ${host_source}")

# Through the CMake package, with zlib and minizip out of the configure step's reach.
run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/host
         -DCMAKE_BUILD_TYPE=Release -DHOST_SOURCE=${host_source} -DVFS_HOST_SOURCE=${vfs_host_source}
         -DCMAKE_PREFIX_PATH=${root}/usr -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
         -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/host)

# Through pkg-config, compiled by hand.
find_program(cxx NAMES c++ g++ REQUIRED)
execute_process(COMMAND pkg-config --cflags --libs vlxfile OUTPUT_VARIABLE pc_flags
                OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run_step(${cxx} -std=c++17 -o ${WORK_DIR}/host/pkg_config_host ${host_source} ${pc_flags})
run_step(${cxx} -std=c++17 -o ${WORK_DIR}/host/pkg_config_vfs_host ${vfs_host_source} ${pc_flags})

# The example host takes the example's application and search directories; its pack
# is made by the unpacked vlxfs when that package was built.
set(host_args "")
if(host_source STREQUAL "${SOURCE_DIR}/examples/host.cpp")
  set(data ${WORK_DIR}/run/data)
  if(tool_deb)
    run_step(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir}
             ${root}/usr/bin/vlxfs pack ${data}/app/base.pak ${data}/pack)
  endif()
  set(host_args ${data}/app ${data}/base ${data}/mods)
endif()

foreach(host IN ITEMS ${WORK_DIR}/host/consumer ${WORK_DIR}/host/pkg_config_host)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir} ${host} ${host_args}
                  WORKING_DIRECTORY ${WORK_DIR}/run RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${host} failed (${result}):\n${output}")
  endif()
  message(STATUS "${host}: ${output}")
endforeach()

# The modern interface's host, built both ways.
set(vfs_host_args "")
set(vfs_hosts ${WORK_DIR}/host/vfs_consumer ${WORK_DIR}/host/pkg_config_vfs_host)
if(vfs_host_source STREQUAL "${SOURCE_DIR}/examples/vfs_host.cpp")
  set(vfs_host_args ${data}/app ${data}/base ${data}/mods ${WORK_DIR}/run/saves)
  if(NOT EXISTS ${data}/app/base.pak)
    set(vfs_hosts "") # built; its pack needs the tool's package
  endif()
endif()
foreach(host IN LISTS vfs_hosts)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir} ${host} ${vfs_host_args}
                  WORKING_DIRECTORY ${WORK_DIR}/run RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR (vfs_host_args AND NOT output MATCHES "config/game.ini: pack entry"))
    message(FATAL_ERROR "${host} failed (${result}):\n${output}")
  endif()
  message(STATUS "${host}: ${output}")
endforeach()

# The tool runs from the unpacked root against the unpacked library.
if(tool_deb)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir}
                          ${root}/usr/bin/vlxfs --help
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "vlxfs --help from the packages failed (${result}):\n${output}")
  endif()
endif()
