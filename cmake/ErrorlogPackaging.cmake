# Packages built by CPack from the install components (ErrorlogInstall):
#   Linux    Debian packages: liberrorlog1 (Runtime), liberrorlog-dev
#            (Development, depends on the runtime package) and errorlog-tools
#            (Tools); run-time dependencies are found by dpkg-shlibdeps.
#   Windows  one ZIP with the DLL, both import libraries, the headers and
#            the tool.
# `cpack` in a build directory writes them there. A build meant for packages
# is configured with CMAKE_INSTALL_PREFIX=/usr, so that the library lands in
# the distribution's multiarch folder.
set(CPACK_PACKAGE_NAME errorlog)
set(CPACK_PACKAGE_VENDOR "The errorlog developers")
set(CPACK_PACKAGE_CONTACT "${ERRORLOG_CONTACT}")

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tools)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS Runtime)

# Each package's synopsis is the project's description; its extended
# description says which part of errorlog it holds.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGE_FILE_NAME errorlog-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  # Programs built against 1.0 run with any later 1.x.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The tool needs our own library, which is in no installed package yet:
  # dpkg-shlibdeps finds it in the build tree, and the tools package depends
  # on the runtime package as its component (CPACK_COMPONENT_TOOLS_DEPENDS).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/errorlog)
  # ship loads libpq when it runs, and parse the decompression libraries
  # when it meets a compressed log, which dpkg-shlibdeps cannot see; every
  # other command runs without them.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "libpq5, zlib1g, liblzma5, libzstd1")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://errorlog.example.org/")

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ERRORLOG_DEB_RUNTIME_PACKAGE})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # The dynamic linker's cache is refreshed once the library is unpacked.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
  string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
      "The shared library behind the family's status codes: descriptions of\n"
      "every code, codes folded from SCSI sense data, and logging handles that\n"
      "write timestamped, tagged lines to standard output and to log files.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ERRORLOG_DEB_DEV_PACKAGE})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
      "Development files: the C header (C99) and the C++ header (C++17),\n"
      "the CMake package, the pkg-config file and the errorlog(3) manual page.")

  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${ERRORLOG_DEB_TOOLS_PACKAGE})
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  string(CONCAT CPACK_DEBIAN_TOOLS_DESCRIPTION
      "The errorlog command: describes status codes, folds sense data into\n"
      "codes, lists the description tables and writes log lines from scripts.")
endif()

include(CPack)
