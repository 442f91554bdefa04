# A parent project with errorlog as a subdirectory (subproject/): its
# install holds the shared library with its program, which starts from the
# installed tree with no LD_LIBRARY_PATH.
#   cmake -DPROJECT_SOURCE=... -DCONSUMER_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         -DGENERATOR=... -P build_subproject.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_helpers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR}/subproject -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DERRORLOG_SOURCE_DIR=${PROJECT_SOURCE})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/prefix/bin/parent_program)
if(NOT last_output STREQUAL "rebuild is already running\n")
  message(FATAL_ERROR "the installed parent program printed '${last_output}'")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "a parent project installs errorlog with the program that uses it")
