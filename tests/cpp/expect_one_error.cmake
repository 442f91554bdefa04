# Runs COMMAND (a list), which must fail with exactly one error line, and
# that line must match PATTERN.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "compiled, but must not:\n${output}")
endif()
# A semicolon in a message would split it in two as a CMake list.
string(REPLACE ";" "," output "${output}")
string(REGEX MATCHALL "[^\n]*: (fatal )?error: [^\n]*" errors "${output}")
list(LENGTH errors count)
if(NOT count EQUAL 1 OR NOT errors MATCHES "${PATTERN}")
  message(FATAL_ERROR "expected one error matching ${PATTERN}, got ${count}:\n${output}")
endif()
