# Builds msvc_caller.c as Visual C++ would build it (clang for the MSVC
# target; lld-link, which takes link.exe's command line) against the import
# library IMPORT_LIBRARY, runs it with EMULATOR in DLL_DIR, where Windows
# finds errorlog.dll, and checks the lines it logs.
#   cmake -DCLANG=clang -DLLD_LINK=lld-link -DEMULATOR=wine -DSOURCE=msvc_caller.c -DINCLUDE_DIR=...
#         -DIMPORT_LIBRARY=errorlog.lib -DDLL_DIR=bin -DWORK_DIR=... -P check_msvc_caller.cmake
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${CLANG} --target=x86_64-pc-windows-msvc -std=c99 -ffreestanding -O1 -Wall -Wextra -Werror
          -I${INCLUDE_DIR} -c ${SOURCE} -o ${WORK_DIR}/msvc_caller.obj
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${LLD_LINK} /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console
          ${WORK_DIR}/msvc_caller.obj ${IMPORT_LIBRARY} /out:${WORK_DIR}/msvc_caller.exe
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${EMULATOR} ${WORK_DIR}/msvc_caller.exe
  WORKING_DIRECTORY ${DLL_DIR}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msvc_caller.exe failed (${result}):\n${output}")
endif()

string(REGEX MATCHALL "\\] [^\r\n]*" messages "${output}")
set(expected
  "] Error Log started"
  "] long double %Lf and %d"
  "] double 2.5, 8 bytes"
  "] ERR %*Lg - (0x4030) logical drive not found")
if(NOT messages STREQUAL expected)
  list(JOIN expected "\n" expected)
  message(FATAL_ERROR "msvc_caller.exe logged:\n${output}\nexpected messages:\n${expected}")
endif()
message(STATUS "a Visual C++ caller links errorlog.lib, and its %L formats are logged as written")
