# Builds the Debian packages of a build tree with CPack, checks their
# dependencies, runs lintian on them (no error allowed), unpacks them into a
# scratch root and builds and runs a consumer against what they hold, the
# way a user of the packages would.
#   cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DGENERATOR=...
#         -DVERSION=... -DLIBDIR=... [-DLINTIAN=...] -P check_debian_packages.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_helpers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(cpack -G DEB -B ${WORK_DIR}/packages --config ${BUILD_DIR}/CPackConfig.cmake)

set(runtime liberrorlog1_${VERSION}_amd64.deb)
set(development liberrorlog-dev_${VERSION}_amd64.deb)
set(tools errorlog-tools_${VERSION}_amd64.deb)
foreach(package IN ITEMS runtime development tools)
  set(${package} ${WORK_DIR}/packages/${${package}})
  if(NOT EXISTS ${${package}})
    file(GLOB built ${WORK_DIR}/packages/*.deb)
    message(FATAL_ERROR "no ${package} package ${${package}}; built: ${built}")
  endif()
endforeach()

# Dependencies: the -dev package on exactly this runtime; the tool on the
# runtime and on what dpkg-shlibdeps found it links: the C library and
# nothing else, since the C++ run-time is linked into the tool and the
# library needs none.
function(expect_depends deb pattern)
  run(dpkg-deb --field ${deb} Depends)
  if(NOT last_output MATCHES "${pattern}")
    message(FATAL_ERROR "${deb}: Depends is '${last_output}', expected to match '${pattern}'")
  endif()
endfunction()
string(REPLACE "." "\\." version_pattern "${VERSION}")
expect_depends(${development} "liberrorlog1 \\(= ${version_pattern}\\)")
expect_depends(${tools} "^liberrorlog1 \\(= ${version_pattern}\\), libc6 \\(>= [0-9.]+\\)\n?$")
expect_depends(${runtime} "^libc6 \\(>= [0-9.]+\\)\n?$")
run(dpkg-deb --info ${runtime} shlibs)
if(NOT last_output MATCHES "^liberrorlog 1 liberrorlog1 \\(>= ${version_pattern}\\)")
  message(FATAL_ERROR "runtime package shlibs: '${last_output}'")
endif()

if(LINTIAN)
  # lintian exits non-zero on errors; its warnings are shown, not fatal.
  execute_process(COMMAND ${LINTIAN} --no-tag-display-limit ${runtime} ${development} ${tools}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian:\n${out}")
  if(NOT result EQUAL 0 OR out MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian reports errors:\n${out}\n${err}")
  endif()
else()
  message(STATUS "lintian not found: the packages are not linted")
endif()

set(root ${WORK_DIR}/root)
foreach(deb IN ITEMS ${runtime} ${development} ${tools})
  run(dpkg-deb -x ${deb} ${root})
endforeach()
set(libdir ${root}/usr/${LIBDIR})
foreach(installed usr/include/errorlog.h usr/include/errorlog.hpp usr/bin/errorlog
        usr/${LIBDIR}/liberrorlog.so usr/${LIBDIR}/liberrorlog.so.1
        usr/${LIBDIR}/cmake/errorlog/errorlogConfig.cmake usr/${LIBDIR}/pkgconfig/errorlog.pc
        usr/share/doc/liberrorlog1/copyright)
  if(NOT EXISTS ${root}/${installed})
    message(FATAL_ERROR "not in the packages: ${installed}")
  endif()
endforeach()

# The CMake package, found under the unpacked /usr.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${root}/usr)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/cmake-build/consumer)

# pkg-config.
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run(pkg-config --cflags --libs errorlog)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${CONSUMER_DIR}/consumer.c ${flags}
    -o ${WORK_DIR}/pkg-consumer)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/pkg-consumer)

# The packaged tool, on the packaged library.
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${root}/usr/bin/errorlog describe 0x45885202)
if(NOT last_output STREQUAL "0x45885202\trebuild is already running\tcompletion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52\n")
  message(FATAL_ERROR "packaged tool printed '${last_output}'")
endif()
message(STATUS "Debian packages build, pass lintian and work when unpacked")
