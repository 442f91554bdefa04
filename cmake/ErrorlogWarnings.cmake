# Warnings on our own targets; third-party code (GoogleTest, Google
# Benchmark) is left with its own flags. They become errors only where we
# ask for it (presets, the Makefile, CI): a user's compiler may be newer than
# ours and warn about something new, and that must not break their build.
option(ERRORLOG_WARNINGS_AS_ERRORS "Treat compiler warnings on errorlog's own targets as errors" OFF)

function(errorlog_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ERRORLOG_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           $<$<BOOL:${ERRORLOG_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()
