# Install rules: headers, the library with its SONAME links, the tool, a
# CMake package (find_package(errorlog) -> errorlog::errorlog) and a
# pkg-config file.
include(CMakePackageConfigHelpers)

set(ERRORLOG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/errorlog)

install(TARGETS errorlog
  EXPORT errorlogTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/errorlog/include/errorlog.h
  ${PROJECT_SOURCE_DIR}/errorlog/include/errorlog.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET errorlog_tool)
  # The installed tool finds the installed library beside it.
  if(NOT WIN32 AND NOT APPLE)
    set_target_properties(errorlog_tool PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS errorlog_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT errorlogTargets
  NAMESPACE errorlog::
  DESTINATION ${ERRORLOG_CMAKE_DIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/errorlogConfig.cmake.in
  ${PROJECT_BINARY_DIR}/errorlogConfig.cmake
  INSTALL_DESTINATION ${ERRORLOG_CMAKE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/errorlogConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/errorlogConfig.cmake
  ${PROJECT_BINARY_DIR}/errorlogConfigVersion.cmake
  DESTINATION ${ERRORLOG_CMAKE_DIR})

# The .pc file finds the prefix relative to its own folder, however deep
# the library folder is (lib, lib64, lib/x86_64-linux-gnu).
file(RELATIVE_PATH ERRORLOG_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
string(REGEX REPLACE "/$" "" ERRORLOG_PC_TO_PREFIX "${ERRORLOG_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/errorlog.pc.in ${PROJECT_BINARY_DIR}/errorlog.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/errorlog.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
