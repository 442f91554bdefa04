# Builds the Windows ZIP of a cross build with CPack and checks that it holds
# what a Windows caller needs: the DLL, both import libraries (MinGW's and
# Visual C++'s), the headers and the tool.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -P check_windows_zip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_helpers.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
run(cpack -G ZIP -B ${WORK_DIR} --config ${BUILD_DIR}/CPackConfig.cmake)
set(zip ${WORK_DIR}/errorlog-${VERSION}-win64.zip)
if(NOT EXISTS ${zip})
  file(GLOB built ${WORK_DIR}/*.zip)
  message(FATAL_ERROR "no ${zip}; built: ${built}")
endif()
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${WORK_DIR}/unpacked)
set(top ${WORK_DIR}/unpacked/errorlog-${VERSION}-win64)
foreach(expected bin/errorlog.dll bin/errorlog.exe lib/errorlog.dll.a lib/errorlog.lib
        include/errorlog.h include/errorlog.hpp share/doc/errorlog/LICENSE)
  if(NOT EXISTS ${top}/${expected})
    file(GLOB_RECURSE held RELATIVE ${WORK_DIR}/unpacked ${WORK_DIR}/unpacked/*)
    message(FATAL_ERROR "not in the ZIP: ${expected}\nit holds: ${held}")
  endif()
endforeach()
message(STATUS "the Windows ZIP holds the DLL, both import libraries, the headers and the tool")
