# Helpers for the test scripts run with cmake -P.

# Runs a command and fails the script, with its output, unless it succeeds.
# What it printed is left in last_output and last_error.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed: ${command}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

# Compares a list of names with the list in expected_file (one a line) as
# sets: unexpected_var gets the names the list lacks, missing_var the
# names it has that the list does not.
function(compare_names names expected_file unexpected_var missing_var)
  file(STRINGS ${expected_file} expected)
  set(unexpected ${names})
  list(REMOVE_ITEM unexpected ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${names})
  set(${unexpected_var} ${unexpected} PARENT_SCOPE)
  set(${missing_var} ${missing} PARENT_SCOPE)
endfunction()
