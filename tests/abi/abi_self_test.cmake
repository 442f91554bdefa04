# Proves that the ABI check catches what it guards. A stand-in library is
# made from a copy of the public header: every entry point it declares gets
# an empty definition, built with debug information and linked with a
# version script as the real library is. The unchanged header gives the
# baseline; each case changes the copy in one way, and the check (abi.cmake,
# exactly as the abi test runs it) must fail on every change and pass when
# nothing changed.
#   cmake -DC_COMPILER=cc -DABIDW=abidw -DABIDIFF=abidiff -DHEADER=errorlog/include/errorlog.h
#         -DEXPORTS_MODULE=cmake/ErrorlogExports.cmake -DCHECK_SCRIPT=tests/abi/abi.cmake
#         -DWORK_DIR=<scratch folder> -P abi_self_test.cmake
foreach(variable IN ITEMS C_COMPILER ABIDW ABIDIFF HEADER EXPORTS_MODULE CHECK_SCRIPT WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "abi_self_test.cmake needs -D${variable}=...")
  endif()
endforeach()
include(${EXPORTS_MODULE})
file(READ ${HEADER} original_header)
file(REMOVE_RECURSE ${WORK_DIR})

# Builds dir/liberrorlog.so from header_text.
function(build_standin dir header_text)
  file(WRITE ${dir}/include/errorlog.h "${header_text}")
  # A declaration opens a line with ERRORLOG_API and ends at its ';'.
  string(REGEX MATCHALL "\nERRORLOG_API [^;]*" declarations "${header_text}")
  set(source "#include <errorlog.h>\n")
  set(names)
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "ERRORLOG_PRINTF\\([^)]*\\)" "" declaration "${declaration}")
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \n]*\\(" _ "${declaration}")
    list(APPEND names ${CMAKE_MATCH_1})
    string(APPEND source "${declaration} { return 0; }\n")
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "no ERRORLOG_API declaration found in ${HEADER}")
  endif()
  file(WRITE ${dir}/standin.c "${source}")
  errorlog_write_version_script(${dir}/standin.map ${names})
  execute_process(
    COMMAND ${C_COMPILER} -std=c99 -g -O0 -fPIC -fvisibility=hidden -DERRORLOG_BUILDING -Iinclude
            -shared -Wl,--version-script=standin.map -Wl,-soname,liberrorlog.so.1
            -o liberrorlog.so standin.c
    WORKING_DIRECTORY ${dir}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the stand-in in ${dir} does not build:\n${output}")
  endif()
endfunction()

# Runs the check of dir's stand-in against the baseline; sets verdict to
# PASS, FAIL when abidiff found an ABI change (exit status bit 4, and not
# bit 1, an error), or ERROR for anything else.
function(run_check dir verdict output_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMODE=check -DABIDW=${ABIDW} -DABIDIFF=${ABIDIFF}
            -DLIBRARY=${dir}/liberrorlog.so -DHEADERS_DIR=${dir}/include -DSOURCE_DIR=${dir}
            -DBASELINE=${WORK_DIR}/baseline/liberrorlog.abi -DWORK_DIR=${dir}/check
            -P ${CHECK_SCRIPT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE result)
  if(output MATCHES "SKIPPED")
    message(FATAL_ERROR "the stand-in in ${dir} was built with -g, yet the check skipped it:\n${output}")
  endif()
  if(result EQUAL 0)
    set(${verdict} PASS PARENT_SCOPE)
  else()
    set(${verdict} ERROR PARENT_SCOPE)
    if(output MATCHES "abidiff exit status ([0-9]+)")
      math(EXPR bits "${CMAKE_MATCH_1} & 5")
      if(bits EQUAL 4)
        set(${verdict} FAIL PARENT_SCOPE)
      endif()
    endif()
  endif()
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

build_standin(${WORK_DIR}/baseline "${original_header}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMODE=dump -DABIDW=${ABIDW} -DLIBRARY=${WORK_DIR}/baseline/liberrorlog.so
          -DHEADERS_DIR=${WORK_DIR}/baseline/include -DSOURCE_DIR=${WORK_DIR}/baseline
          -DOUTPUT=${WORK_DIR}/baseline/liberrorlog.abi -P ${CHECK_SCRIPT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "no baseline for the stand-in:\n${output}")
endif()

set(wrong)
# expect(case PASS|FAIL [FROM TO]...): the header with each FROM replaced by
# its TO, in turn, must pass or fail the check.
function(expect case verdict)
  set(text "${original_header}")
  # Each argument is read on its own, since an edit may hold a ';'.
  set(index 2)
  while(index LESS ARGC)
    math(EXPR next "${index} + 1")
    set(from "${ARGV${index}}")
    set(to "${ARGV${next}}")
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "case ${case}: the header no longer contains \"${from}\"; update the case")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    math(EXPR index "${index} + 2")
  endwhile()
  build_standin(${WORK_DIR}/${case} "${text}")
  run_check(${WORK_DIR}/${case} got output)
  if(got STREQUAL verdict)
    message(STATUS "${case}: ${verdict} as expected")
  else()
    message(STATUS "${case}: WRONG, expected ${verdict}, got ${got}:\n${output}")
    set(wrong ${wrong} ${case} PARENT_SCOPE)
  endif()
endfunction()

expect(unchanged PASS)
# An entry point's signature.
expect(parameter_type FAIL "uint32_t senseLength" "uint16_t senseLength")
expect(return_type FAIL "ERRORLOG_API uint8_t isKELMErrorCode" "ERRORLOG_API uint16_t isKELMErrorCode")
expect(parameter_added FAIL
       "destroyErrorHandler(ErrorHandler *handlerPtr)" "destroyErrorHandler(ErrorHandler *handlerPtr, uint32_t flags)")
# The options record: a wider field; two fields of one type trading places,
# which changes what a caller's byte means; a field renamed, which leaves
# every byte in place but breaks the callers' sources (abidiff counts it only
# with --harmless).
expect(options_field_wider FAIL "uint16_t logSizeLimit;" "uint32_t logSizeLimit;")
expect(options_fields_swapped FAIL
       "uint8_t logToConsole;" "uint8_t swapped;"
       "uint8_t logToFile;" "uint8_t logToConsole;"
       "uint8_t swapped;" "uint8_t logToFile;")
expect(options_field_renamed FAIL "uint8_t reserved1;" "uint8_t flags;")
# The export set.
expect(export_removed FAIL "\nERRORLOG_API StatusCode modifyErrorHandler" "\nStatusCode modifyErrorHandler")
expect(export_added FAIL
       "\nERRORLOG_API StatusCode destroyErrorHandler("
       "\nERRORLOG_API StatusCode addedEntryPoint(void);\nERRORLOG_API StatusCode destroyErrorHandler(")

if(wrong)
  message(FATAL_ERROR "the ABI check got these cases wrong: ${wrong}")
endif()
message(STATUS "abi self-test: the check catches every change and passes the unchanged library")
