# Warnings are errors on our own targets; third-party code (GoogleTest,
# Google Benchmark) is left with its own flags.
function(errorlog_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  endif()
endfunction()
