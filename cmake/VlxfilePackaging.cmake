# Debian packages through CPack, one per install component:
#   libvlxfile1     runtime  the shared library
#   libvlxfile-dev  dev      header, link-time name, CMake package, pkg-config file
#   vlxfs           vlxfs    the command-line tool and its man page (when the build
#                            has the tool's install rules)
# dpkg-shlibdeps derives the runtime dependencies (libc, libstdc++, zlib, minizip)
# from the binaries; the packages of one build depend on each other exactly.
# `cmake --build <dir> --target package` writes the .deb files into <dir>.
if(WIN32 OR NOT UNIX)
  return()
endif()

set(VLXFILE_PACKAGE_COMPONENTS runtime dev vlxfs)
get_cmake_property(vlxfile_installed_components COMPONENTS)
set(CPACK_COMPONENTS_ALL "")
foreach(component IN LISTS vlxfile_installed_components)
  if(component IN_LIST VLXFILE_PACKAGE_COMPONENTS)
    list(APPEND CPACK_COMPONENTS_ALL ${component})
  else()
    message(WARNING "install component '${component}' belongs to no Debian package")
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vlxfile)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vlxfile")
set(VLXFILE_PACKAGE_MAINTAINER
    "vlxfile maintainers <maintainers@users.noreply.c-seed-32f35001.example>"
    CACHE STRING "The Maintainer of the Debian packages (name <address>)")
set(CPACK_PACKAGE_CONTACT "${VLXFILE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool links the library of its own build, which no installed package owns:
# dpkg-shlibdeps finds it where the build put it, and the tool's package names
# it explicitly below.
if(CMAKE_LIBRARY_OUTPUT_DIRECTORY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
endif()
set(vlxfile_exact_runtime "libvlxfile${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvlxfile${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The library lies in a directory of the dynamic loader: the package activates
# libc's ldconfig trigger. The postinst and postrm that CPack writes to call
# ldconfig instead are taken out once the packages are made.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianLdconfigScripts.cmake)
# The first line of each description is its synopsis (CPack would put a
# CPACK_PACKAGE_DESCRIPTION_SUMMARY before it: it stays unset).
# A shlibs file, so that packages built against this one get a dependency on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "Find, test and read data files loose on disk or inside zip packs\n"
  "vlxfile gives a host application one way to find, test and read its data files\n"
  "wherever they lie: loose in the application directory, under search directories\n"
  "tagged with group masks, or inside zip packs that overlay their directory.\n"
  "This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvlxfile-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${vlxfile_exact_runtime}")
string(CONCAT CPACK_DEBIAN_DEV_DESCRIPTION
  "Find, test and read data files loose on disk or inside zip packs (development)\n"
  "The header, the CMake package (find_package(vlxfile)) and the pkg-config file\n"
  "for building hosts against libvlxfile.")

set(CPACK_DEBIAN_VLXFS_PACKAGE_NAME vlxfs)
set(CPACK_DEBIAN_VLXFS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_VLXFS_PACKAGE_DEPENDS "${vlxfile_exact_runtime}")
string(CONCAT CPACK_DEBIAN_VLXFS_DESCRIPTION
  "Inspect and build the data sets of vlxfile hosts\n"
  "vlxfs configures a registry as a host would and shows where names resolve and\n"
  "why, which sources shadow which, verifies packs and builds reproducible packs.")

# Each package carries its copyright file and the changelog in its documentation
# directory, as Debian's policy asks; the changelog's latest entry is this version.
# Installed only into the Debian layout (prefix /usr), which the packages use.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog vlxfile_changelog_head LIMIT_COUNT 1)
if(NOT vlxfile_changelog_head MATCHES "^vlxfile \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog begins with '${vlxfile_changelog_head}', "
                      "not an entry for version ${PROJECT_VERSION}")
endif()
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  include(VlxfileCompress)
  set(vlxfile_debian_docs ${CMAKE_BINARY_DIR}/debian-docs)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${vlxfile_debian_docs}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${vlxfile_debian_docs}/changelog @ONLY)
  vlxfile_gzip(${vlxfile_debian_docs}/changelog ${vlxfile_debian_docs}/changelog.gz)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    install(FILES ${vlxfile_debian_docs}/copyright ${vlxfile_debian_docs}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
            COMPONENT ${component})
  endforeach()
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")

include(CPack)
