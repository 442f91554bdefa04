# The Windows package, built by CPack from the install components
# (ErrorlogInstall): one ZIP with the DLL, both import libraries, the
# headers and the tool. `cpack` in the cross build's folder writes it there.
#
# Debian packages are built the Debian way, from debian/ with
# dpkg-buildpackage, not here: that build gets Debian's flags, symbols
# file, debug-symbol packages and maintainer scripts from debhelper itself.
if(NOT WIN32)
  return()
endif()

set(CPACK_PACKAGE_NAME errorlog)
set(CPACK_PACKAGE_VENDOR "The errorlog developers")
set(CPACK_PACKAGE_CONTACT "The errorlog developers <errorlog-developers@lists.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tools)
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_FILE_NAME errorlog-${PROJECT_VERSION}-win64)

include(CPack)
