# Install rules, each in one of three components, which the packages
# (debian/, the Windows ZIP) follow:
#   Runtime      the shared library with its SONAME link, the licence
#   Development  headers, the unversioned link (or import libraries), the
#                CMake package, the pkg-config file, errorlog(3)
#   Tools        the errorlog tool, errorlog(1), the bash completion
include(CMakePackageConfigHelpers)

set(ERRORLOG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/errorlog)

install(TARGETS errorlog
  EXPORT errorlogTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
if(WIN32)
  # The import library for Visual C++, beside MinGW's errorlog.dll.a.
  install(FILES $<TARGET_PROPERTY:errorlog,ERRORLOG_MSVC_IMPORT_LIBRARY>
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endif()
install(FILES
  ${PROJECT_SOURCE_DIR}/errorlog/include/errorlog.h
  ${PROJECT_SOURCE_DIR}/errorlog/include/errorlog.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

# The licence and the list of changes, in the project's folder under
# share/doc. debian/ lays them out per package, as Debian's tools do.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)

set(ERRORLOG_TOOL_HAS_RPATH OFF)
if(TARGET errorlog_tool)
  # The installed tool finds the installed library beside it, unless the
  # library lands in a folder the dynamic linker searches anyway (a
  # distribution's /usr/lib), where a run path is neither needed nor wanted.
  if(NOT WIN32 AND NOT APPLE AND ERRORLOG_LIBRARY_TYPE STREQUAL "SHARED")
    list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" errorlog_system_libdir)
    if(errorlog_system_libdir EQUAL -1)
      set_target_properties(errorlog_tool PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
      set(ERRORLOG_TOOL_HAS_RPATH ON)
    endif()
  endif()
  install(TARGETS errorlog_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
endif()

# The operator's kit, under share/errorlog, installed as a whole: the line
# grammar, the lnav format, the logrotate configuration, the PostgreSQL
# schema and retention recipe, and the systemd units for ship.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/errorlog/ DESTINATION ${CMAKE_INSTALL_DATADIR}/errorlog
        COMPONENT Tools)

install(EXPORT errorlogTargets
  NAMESPACE errorlog::
  DESTINATION ${ERRORLOG_CMAKE_DIR}
  COMPONENT Development)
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
  DESTINATION ${ERRORLOG_CMAKE_DIR}
  COMPONENT Development)

# errorlog.pc names the install prefix as it is, so that pkg-config sees
# /usr/include and the system's library folder for what they are and leaves
# them out of the flags; a -L of ours before another package's would make
# the linker take that package's libraries from the system folder instead of
# its own. The prefix is the one the install is made to (cmake --install
# --prefix included), written when installing. A tree meant to be moved as
# a whole, such as the Windows ZIP, finds its prefix relative to the .pc
# file instead.
if(WIN32)
  set(errorlog_relocatable_pc ON)
else()
  set(errorlog_relocatable_pc OFF)
endif()
option(ERRORLOG_RELOCATABLE_PKGCONFIG "errorlog.pc finds the prefix relative to its own folder" ${errorlog_relocatable_pc})
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ERRORLOG_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ERRORLOG_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(ERRORLOG_RELOCATABLE_PKGCONFIG)
  # However deep the library folder is (lib, lib64, lib/x86_64-linux-gnu).
  file(RELATIVE_PATH ERRORLOG_PC_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  string(REGEX REPLACE "/$" "" ERRORLOG_PC_PREFIX "\${pcfiledir}/${ERRORLOG_PC_PREFIX}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/errorlog.pc.in ${PROJECT_BINARY_DIR}/errorlog.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/errorlog.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT Development)
else()
  # Everything now but the prefix, which the install fills in.
  set(ERRORLOG_PC_PREFIX "@ERRORLOG_PC_PREFIX@")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/errorlog.pc.in ${PROJECT_BINARY_DIR}/errorlog.pc.in @ONLY)
  set(errorlog_installed_pc ${PROJECT_BINARY_DIR}/installed/errorlog.pc)
  install(CODE "set(ERRORLOG_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${PROJECT_BINARY_DIR}/errorlog.pc.in\" \"${errorlog_installed_pc}\" @ONLY)"
          COMPONENT Development)
  install(FILES ${errorlog_installed_pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
endif()

# Manual pages and the shell completion.
include(ErrorlogDocs OPTIONAL)

# CPack is the parent's when errorlog is a subdirectory.
if(PROJECT_IS_TOP_LEVEL)
  include(ErrorlogPackaging)
endif()
