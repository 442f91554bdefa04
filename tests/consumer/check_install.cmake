# Installs the build into a fresh prefix, then builds and runs the consumer
# against it twice: through find_package and through pkg-config. Where the
# manual pages are installed, man finds errorlog(3) under every entry
# point's name.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DGENERATOR=...
#         -DLIBDIR=lib -DLIBRARY=liberrorlog.so -DTOOL=1 -DTOOL_HAS_RPATH=ON
#         [-DEXPORTS=exports.txt] [-DPREFIX=... [-DMOVED=ON]] -P check_install.cmake
# PREFIX, when given, is where the tree is installed (default WORK_DIR/prefix),
# and the caller removes WORK_DIR itself. MOVED says that the tree is
# already there, installed elsewhere and moved, with a relocatable
# errorlog.pc.
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_helpers.cmake)

if(NOT PREFIX)
  set(PREFIX ${WORK_DIR}/prefix)
  file(REMOVE_RECURSE ${WORK_DIR})
endif()
set(prefix ${PREFIX})
if(NOT MOVED)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
endif()

set(expected include/errorlog.h include/errorlog.hpp ${LIBDIR}/${LIBRARY}
    ${LIBDIR}/cmake/errorlog/errorlogConfig.cmake ${LIBDIR}/cmake/errorlog/errorlogConfigVersion.cmake
    ${LIBDIR}/pkgconfig/errorlog.pc)
if(TOOL)
  list(APPEND expected bin/errorlog)
endif()
foreach(installed IN LISTS expected)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# The CMake package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer)

# pkg-config, as a Makefile or a shell script would use it. The flags name
# the prefix the tree was installed to, in plain words: a path that goes
# through the .pc file's folder is not recognised as the system's own when
# the prefix is /usr, and then shadows other packages' libraries.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --cflags --libs errorlog)
string(STRIP "${last_output}" flags)
set(plain_flags "${flags}")
if(MOVED)
  # A relocatable file's paths go through its own folder.
  separate_arguments(plain_flags UNIX_COMMAND "${flags}")
  set(words)
  foreach(word IN LISTS plain_flags)
    if(word MATCHES "^(-[IL])(/.*)$")
      set(path "${CMAKE_MATCH_2}")
      cmake_path(NORMAL_PATH path)
      set(word "${CMAKE_MATCH_1}${path}")
    endif()
    list(APPEND words "${word}")
  endforeach()
  list(JOIN words " " plain_flags)
endif()
if(NOT plain_flags STREQUAL "-I${prefix}/include -L${prefix}/${LIBDIR} -lerrorlog")
  message(FATAL_ERROR "pkg-config --cflags --libs errorlog gives '${flags}' for the prefix ${prefix}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${SOURCE_DIR}/consumer.c ${flags}
    -o ${WORK_DIR}/pkg-consumer)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${WORK_DIR}/pkg-consumer)

# The installed tool finds the installed library on its own, unless the
# library's folder is one the system searches (a build for /usr), where the
# tool carries no run path and is pointed at it here.
if(TOOL)
  if(TOOL_HAS_RPATH)
    run(${prefix}/bin/errorlog describe 0x45885202)
  else()
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${prefix}/bin/errorlog describe 0x45885202)
  endif()
endif()

# `man 3 NAME` for each entry point opens errorlog(3).
find_program(MAN man)
if(EXPORTS AND MAN AND EXISTS ${prefix}/share/man/man3)
  file(STRINGS ${EXPORTS} entry_points)
  file(REAL_PATH ${prefix}/share/man/man3 man3)
  foreach(name IN LISTS entry_points)
    execute_process(COMMAND ${MAN} -M ${prefix}/share/man -w 3 ${name}
                    RESULT_VARIABLE result OUTPUT_VARIABLE page ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "man 3 ${name} finds no page under ${prefix}/share/man: ${err}")
    endif()
    file(REAL_PATH ${page} page)
    if(NOT page STREQUAL "${man3}/errorlog.3.gz" AND NOT page STREQUAL "${man3}/errorlog.3")
      message(FATAL_ERROR "man 3 ${name} opens ${page}, not errorlog(3)")
    endif()
  endforeach()
elseif(EXPORTS AND NOT MAN)
  message(STATUS "man not found: the entry points' manual pages are not looked up")
endif()
message(STATUS "installed tree works from CMake and pkg-config")
