# libdeflate, the whole-buffer DEFLATE decompressor and fast CRC-32 behind whole
# entry reads, offered as the target vlxfile::libdeflate. Linux finds Debian's
# libdeflate-dev through pkg-config (or, without a .pc file, by its header and
# library); the Windows cross build compiles it from Debian's source package.
#
# It is a private dependency of the shared library: neither the installed CMake
# package nor the pkg-config file asks consumers for it.
if(NOT TARGET vlxfile::libdeflate)
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    include(LibdeflateFromSource)
  else()
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(VLXFILE_LIBDEFLATE QUIET IMPORTED_TARGET libdeflate)
    endif()
    add_library(vlxfile::libdeflate INTERFACE IMPORTED)
    if(VLXFILE_LIBDEFLATE_FOUND)
      set_target_properties(vlxfile::libdeflate PROPERTIES
        INTERFACE_LINK_LIBRARIES PkgConfig::VLXFILE_LIBDEFLATE)
    else()
      find_path(VLXFILE_LIBDEFLATE_INCLUDE_DIR libdeflate.h)
      find_library(VLXFILE_LIBDEFLATE_LIBRARY deflate)
      if(NOT VLXFILE_LIBDEFLATE_INCLUDE_DIR OR NOT VLXFILE_LIBDEFLATE_LIBRARY)
        message(FATAL_ERROR "libdeflate not found (Debian package libdeflate-dev)")
      endif()
      set_target_properties(vlxfile::libdeflate PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${VLXFILE_LIBDEFLATE_INCLUDE_DIR}
        INTERFACE_LINK_LIBRARIES ${VLXFILE_LIBDEFLATE_LIBRARY})
    endif()
  endif()
endif()

# vlxfile_link_libdeflate(<target>...)
# Links libdeflate privately into each target. The library's object library
# needs it to compile; the shared and static libraries made from those objects
# need it to link, as $<TARGET_OBJECTS:...> carries no link dependencies.
function(vlxfile_link_libdeflate)
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE vlxfile::libdeflate)
  endforeach()
endfunction()
