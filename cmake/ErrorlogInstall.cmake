# Install rules, each in one of three components, which the packages follow:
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

# The documentation. A Debian package keeps its own folder under
# share/doc with the licence as `copyright` and a compressed changelog;
# other installs get one folder for the project.
set(ERRORLOG_DEB_RUNTIME_PACKAGE liberrorlog${PROJECT_VERSION_MAJOR})
set(ERRORLOG_DEB_DEV_PACKAGE liberrorlog-dev)
set(ERRORLOG_DEB_TOOLS_PACKAGE errorlog-tools)
set(ERRORLOG_DEB_SOURCE errorlog)
set(ERRORLOG_CONTACT "The errorlog developers <errorlog-developers@lists.example.org>")
option(ERRORLOG_DEBIAN_PACKAGES "Build for Debian packages: share/doc laid out per package, and the package test" OFF)
if(ERRORLOG_DEBIAN_PACKAGES)
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(WARNING "ERRORLOG_DEBIAN_PACKAGES wants CMAKE_INSTALL_PREFIX=/usr (it is ${CMAKE_INSTALL_PREFIX}), "
                    "or the library misses the multiarch folder")
  endif()
  find_program(ERRORLOG_GZIP gzip REQUIRED)
  # The release date, from the newest section of CHANGELOG.md.
  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md errorlog_release REGEX "^## [0-9]" ENCODING UTF-8)
  list(GET errorlog_release 0 errorlog_release)
  if(NOT errorlog_release MATCHES "^## ${PROJECT_VERSION} .* ([0-9]+-[0-9]+-[0-9]+)$")
    message(FATAL_ERROR "CHANGELOG.md has no section for ${PROJECT_VERSION} on top")
  endif()
  execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1}" OUTPUT_VARIABLE ERRORLOG_RELEASE_DATE_RFC2822
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  set(errorlog_compressed)
  foreach(source IN ITEMS ${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/${name}.gz
      COMMAND ${ERRORLOG_GZIP} -9nc ${source} > ${PROJECT_BINARY_DIR}/debian/${name}.gz
      DEPENDS ${source} VERBATIM)
    list(APPEND errorlog_compressed ${PROJECT_BINARY_DIR}/debian/${name}.gz)
  endforeach()
  add_custom_target(errorlog_debian_docs ALL DEPENDS ${errorlog_compressed})
  foreach(component IN ITEMS Runtime Development Tools)
    string(TOUPPER ${component} upper)
    if(upper STREQUAL "DEVELOPMENT")
      set(package ${ERRORLOG_DEB_DEV_PACKAGE})
      install(FILES ${PROJECT_BINARY_DIR}/debian/CHANGELOG.md.gz
              DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    else()
      set(package ${ERRORLOG_DEB_${upper}_PACKAGE})
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
            RENAME copyright COMPONENT ${component})
    install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
            COMPONENT ${component})
  endforeach()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)
endif()

set(ERRORLOG_TOOL_HAS_RPATH OFF)
if(TARGET errorlog_tool)
  # The installed tool finds the installed library beside it, unless the
  # library lands in a folder the dynamic linker searches anyway (a
  # distribution's /usr/lib), where a run path is neither needed nor wanted.
  if(NOT WIN32 AND NOT APPLE)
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

# The .pc file finds the prefix relative to its own folder, however deep
# the library folder is (lib, lib64, lib/x86_64-linux-gnu).
file(RELATIVE_PATH ERRORLOG_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
string(REGEX REPLACE "/$" "" ERRORLOG_PC_TO_PREFIX "${ERRORLOG_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/errorlog.pc.in ${PROJECT_BINARY_DIR}/errorlog.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/errorlog.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

# Manual pages and the shell completion.
include(ErrorlogDocs OPTIONAL)

include(ErrorlogPackaging)
