# The library built static (BUILD_SHARED_LIBS=OFF) with a relocatable
# errorlog.pc, installed into one folder and then moved to another: the
# consumer builds from the moved tree through CMake and pkg-config and runs
# with no liberrorlog.so anywhere.
#   cmake -DPROJECT_SOURCE=... -DCONSUMER_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         -DGENERATOR=... -P build_static_relocated.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_helpers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} -S ${PROJECT_SOURCE} -B ${build} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DBUILD_SHARED_LIBS=OFF -DERRORLOG_RELOCATABLE_PKGCONFIG=ON -DCMAKE_INSTALL_LIBDIR=lib
    -DERRORLOG_BUILD_TOOLS=OFF -DERRORLOG_BUILD_TESTS=OFF -DERRORLOG_BUILD_EXAMPLES=OFF
    -DERRORLOG_BUILD_BENCHMARKS=OFF)
run(${CMAKE_COMMAND} --build ${build})
run(${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/first)

file(RENAME ${WORK_DIR}/first ${WORK_DIR}/moved)
file(GLOB_RECURSE shared ${WORK_DIR}/moved/*.so*)
if(shared)
  message(FATAL_ERROR "a static build installed shared objects: ${shared}")
endif()
run(${CMAKE_COMMAND} -DBUILD_DIR=${build} -DSOURCE_DIR=${CONSUMER_DIR} -DWORK_DIR=${WORK_DIR}
    -DPREFIX=${WORK_DIR}/moved -DMOVED=ON
    -DC_COMPILER=${C_COMPILER} -DGENERATOR=${GENERATOR} -DLIBDIR=lib -DLIBRARY=liberrorlog.a -DTOOL=0
    -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
foreach(consumer cmake-build/consumer pkg-consumer)
  run(readelf -d ${WORK_DIR}/${consumer})
  if(last_output MATCHES "liberrorlog")
    message(FATAL_ERROR "${consumer} of the static library needs a shared liberrorlog:\n${last_output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "the static library, installed and moved, serves CMake and pkg-config consumers")
