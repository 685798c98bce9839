# Finds minizip's unzip interface through pkg-config and offers it as the target
# vlxfile::minizip. A build may instead provide that target itself beforehand
# (the Windows cross build compiles minizip's unzip sources for the target).
if(NOT TARGET vlxfile::minizip)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VLXFILE_MINIZIP REQUIRED IMPORTED_TARGET minizip)
  add_library(vlxfile::minizip INTERFACE IMPORTED)
  set_target_properties(vlxfile::minizip PROPERTIES
    INTERFACE_LINK_LIBRARIES PkgConfig::VLXFILE_MINIZIP)
endif()
