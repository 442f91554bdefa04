# The exported names live in one list, errorlog/exports.txt, one a line.
# On ELF platforms a linker version script made from it gives every entry
# point the version node ERRORLOG_1.0 and keeps everything else local, so a
# program records which interface it was linked against and the loader
# can tell it apart from a later one. Entry points added in a later minor
# release go into a node of their own that inherits this one.
#
# The functions also work from a script (cmake -P), which is how the ABI
# self-test makes version scripts for its stand-in libraries.
set(ERRORLOG_VERSION_NODE ERRORLOG_1.0)

# Reads the names of exports_file into out_var, failing on anything that is
# not a C identifier.
function(errorlog_read_exports exports_file out_var)
  file(STRINGS "${exports_file}" names)
  if(NOT names)
    message(FATAL_ERROR "${exports_file} lists no names")
  endif()
  foreach(name IN LISTS names)
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${exports_file}: \"${name}\" is not a C identifier")
    endif()
  endforeach()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# Writes a version script that exports the given names under
# ERRORLOG_VERSION_NODE. The file is only rewritten when its text changes,
# so an unchanged list does not relink the library.
function(errorlog_write_version_script output)
  set(text "/* Made by cmake/ErrorlogExports.cmake from the list of exports; edit the list, not this file. */\n")
  string(APPEND text "${ERRORLOG_VERSION_NODE} {\n  global:\n")
  foreach(name IN LISTS ARGN)
    string(APPEND text "    ${name};\n")
  endforeach()
  string(APPEND text "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT "${output}" CONTENT "${text}" @ONLY)
endfunction()

# Links target with the version script made from exports_file, on ELF
# platforms whose linker takes one (GNU ld, gold, lld), and records the node
# in the target's ERRORLOG_VERSION_NODE property for the tests. Elsewhere the
# property stays empty.
function(errorlog_link_version_script target exports_file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${exports_file}")
  if(NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    return()
  endif()
  errorlog_read_exports("${exports_file}" names)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  errorlog_write_version_script("${script}" ${names})

  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:--version-script=${script}" ERRORLOG_LINKER_TAKES_VERSION_SCRIPT)
  if(NOT ERRORLOG_LINKER_TAKES_VERSION_SCRIPT)
    message(WARNING "The linker does not take --version-script: ${target}'s exports carry no version")
    return()
  endif()
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
  set_property(TARGET ${target} PROPERTY ERRORLOG_VERSION_NODE ${ERRORLOG_VERSION_NODE})
endfunction()
