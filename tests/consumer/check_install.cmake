# Installs the build into a fresh prefix, then builds and runs the consumer
# against it twice: through find_package and through pkg-config.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DGENERATOR=...
#         -DLIBDIR=lib -DTOOL_HAS_RPATH=ON -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_helpers.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(installed include/errorlog.h include/errorlog.hpp bin/errorlog ${LIBDIR}/liberrorlog.so
        ${LIBDIR}/cmake/errorlog/errorlogConfig.cmake ${LIBDIR}/cmake/errorlog/errorlogConfigVersion.cmake
        ${LIBDIR}/pkgconfig/errorlog.pc)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# The CMake package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer)

# pkg-config, as a Makefile or a shell script would use it.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --cflags --libs errorlog)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${SOURCE_DIR}/consumer.c ${flags}
    -o ${WORK_DIR}/pkg-consumer)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${WORK_DIR}/pkg-consumer)

# The installed tool finds the installed library on its own, unless the
# library's folder is one the system searches (a build for /usr), where the
# tool carries no run path and is pointed at it here.
if(TOOL_HAS_RPATH)
  run(${prefix}/bin/errorlog describe 0x45885202)
else()
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${prefix}/bin/errorlog describe 0x45885202)
endif()
message(STATUS "installed tree works from CMake and pkg-config")
