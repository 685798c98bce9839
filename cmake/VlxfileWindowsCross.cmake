# The Windows cross build (cmake/toolchain-i686-w64-mingw32.cmake): minizip's
# unzip compiled for the target, GoogleTest compiled for the target, the MinGW
# runtime DLLs beside the executables, and the test executables run under Wine
# with a prefix of their own in the build tree.
include(MinizipFromSource)
set(VLXFILE_CROSS_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Executables and DLLs in one directory, so the tests find vlxfile.dll.
if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# The DLLs of the compiler's runtime and of zlib, found where the compiler finds
# its libraries, copied beside the executables when the build runs (by content:
# the DLLs of GCC's two thread models carry the same time stamps).
function(vlxfile_copy_runtime_dlls)
  set(dlls "")
  foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll zlib1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "${dll} not found by ${CMAKE_CXX_COMPILER}")
    endif()
    list(APPEND dlls ${path})
  endforeach()
  add_custom_target(vlxfile_runtime_dlls ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dlls} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMENT "Copying the runtime DLLs beside the executables"
    VERBATIM)
endfunction()
vlxfile_copy_runtime_dlls()

# Wine with a prefix in the build tree (made on first use if `make test-windows`
# has not made it), without its debug chatter and without the .NET and HTML
# engines, which a prefix would otherwise offer to download.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(VLXFILE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${VLXFILE_WINEPREFIX}
      WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

# GoogleTest from Debian's googletest sources, built for the target; a
# configuration file in the build tree lets find_package(GTest) take these targets.
if(VLXFILE_BUILD_TESTS)
  set(VLXFILE_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VLXFILE_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(config_dir ${CMAKE_BINARY_DIR}/googletest-config)
  file(WRITE ${config_dir}/GTestConfig.cmake
       "# GoogleTest is part of this build: GTest::gtest and GTest::gtest_main exist.\n")
  set(GTest_DIR ${config_dir} CACHE PATH "GoogleTest built for the target" FORCE)
endif()

# Every export of vlxfile.dll belongs to the public header's interface. Added
# once the top directory has enabled testing and defined the library.
function(vlxfile_add_dll_export_check)
  if(VLXFILE_BUILD_TESTS)
    add_test(NAME exported_symbols
      COMMAND ${CMAKE_COMMAND}
        -DOBJDUMP=${CMAKE_OBJDUMP} -DCXXFILT=${VLXFILE_CXXFILT}
        -DLIBRARY=$<TARGET_FILE:vlxfile>
        -P ${VLXFILE_CROSS_CMAKE_DIR}/CheckDllExports.cmake)
  endif()
endfunction()
find_program(VLXFILE_CXXFILT NAMES ${VLXFILE_MINGW_TRIPLET}-c++filt c++filt)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vlxfile_add_dll_export_check)
