# vlxfile_gzip(<source> <output>): writes <output>, <source> compressed as Debian's
# policy asks for manual pages and changelogs (gzip -9n: best compression and no
# name or time stamp, so every build gives the same bytes). It is made at configure
# time; a change of <source> configures again.
include_guard(GLOBAL)

function(vlxfile_gzip source output)
  find_program(VLXFILE_GZIP gzip REQUIRED)
  execute_process(COMMAND ${VLXFILE_GZIP} -9nc ${source} OUTPUT_FILE ${output}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${source}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
