# Installs the built library into a prefix, then builds and runs a consumer that
# finds it through find_package and checks the pkg-config file.
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_steps.cmake)

install_into_fresh_prefix(prefix)
# The package asks the consumer's configure step for nothing of zlib or minizip:
# the consumer configures with both out of reach.
run_step(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/build
         -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${CONSUMER_BUILD_TYPE}
         -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
         "-DCMAKE_CXX_FLAGS=${CONSUMER_CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_CXX_FLAGS}")
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_step(${WORK_DIR}/build/consumer)
run_step(${WORK_DIR}/build/vfs_consumer)
# An installed program finds the installed library without help.
if(EXISTS ${prefix}/bin/vlxfs)
  run_step(${prefix}/bin/vlxfs --help)
endif()

# The installed package holds the library and its interface only.
file(GLOB_RECURSE config_files ${prefix}/*/cmake/vlxfile/vlxfileConfig.cmake
                               ${prefix}/*/cmake/vlxfile/vlxfileTargets*.cmake)
if(NOT config_files)
  message(FATAL_ERROR "no CMake package under ${prefix}")
endif()
foreach(config IN LISTS config_files)
  file(READ ${config} text)
  if(text MATCHES "find_dependency\\(|find_package\\(|VlxfileMinizip|ZLIB::|PkgConfig::")
    message(FATAL_ERROR "${config} looks for a dependency")
  endif()
endforeach()
file(GLOB_RECURSE static_libraries ${prefix}/*.a)
if(static_libraries)
  message(FATAL_ERROR "installed static libraries: ${static_libraries}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/check_pkg_config.cmake)
file(GLOB pc_dirs ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
vlxfile_check_pkg_config("${pc_dirs}" ${prefix})

# The modern interface's host compiled by hand with pkg-config's flags alone.
set(ENV{PKG_CONFIG_PATH} "${pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dirs}")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs vlxfile OUTPUT_VARIABLE pc_flags
                OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(host_flags UNIX_COMMAND "${CONSUMER_CXX_FLAGS}")
find_program(cxx NAMES c++ g++ REQUIRED)
run_step(${cxx} -std=c++17 ${host_flags} -o ${WORK_DIR}/pkg_config_vfs_host
         ${CONSUMER_SOURCE_DIR}/vfs_main.cpp ${pc_flags})
list(GET pc_dirs 0 pc_dir)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)
run_step(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir} ${WORK_DIR}/pkg_config_vfs_host)
