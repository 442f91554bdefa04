# A plain build where GoogleTest is not installed (hidden from find_package
# here): it configures, says once that the tests are skipped, registers
# none, and builds the library.
#   cmake -DPROJECT_SOURCE=... -DWORK_DIR=... -DC_COMPILER=... -DCXX_COMPILER=... -DGENERATOR=...
#         -P build_no_googletest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_helpers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} -S ${PROJECT_SOURCE} -B ${WORK_DIR} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
string(REGEX MATCHALL "SKIPPED the tests[^\n]*" skipped "${last_output}")
list(LENGTH skipped times)
if(NOT times EQUAL 1)
  message(FATAL_ERROR "configure says ${times} times that the tests are skipped:\n${last_output}")
endif()
run(ctest --test-dir ${WORK_DIR} -N)
if(NOT last_output MATCHES "Total Tests: 0")
  message(FATAL_ERROR "tests registered without GoogleTest:\n${last_output}")
endif()
run(${CMAKE_COMMAND} --build ${WORK_DIR} --target errorlog)
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "without GoogleTest the build configures, skips the tests and builds the library")
