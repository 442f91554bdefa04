# errorlog.dll as Windows callers expect it:
#   errorlog_windows_dll(target exports_file)
#     links the DLL with a module-definition file made from the export list
#     and makes from it <name>.lib, an import library in the format of
#     Visual C++, beside MinGW's <name>.dll.a;
#   errorlog_windows_version_resource(target description)
#     gives a DLL or an executable a version resource.
include_guard(GLOBAL)

enable_language(RC)

# The tool that writes <name>.lib. LLVM's writes short import members, as
# Visual C++'s own librarian does; MinGW's, always at hand beside the
# compiler, writes import members of its own kind, which Visual C++ links
# too.
find_program(ERRORLOG_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14
             DOC "The tool that makes errorlog.lib from errorlog.def (llvm-dlltool or MinGW's dlltool)")
if(NOT ERRORLOG_DLLTOOL)
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "Neither llvm-dlltool nor MinGW's dlltool was found: set ERRORLOG_DLLTOOL")
  endif()
  set(ERRORLOG_DLLTOOL "${CMAKE_DLLTOOL}" CACHE FILEPATH
      "The tool that makes errorlog.lib from errorlog.def (llvm-dlltool or MinGW's dlltool)" FORCE)
endif()

# The folder the linker writes target's import library to; $<CONFIG> in it
# for a multi-configuration generator, as the linker's own output has.
function(errorlog_import_library_dir target out_var)
  get_target_property(dir ${target} ARCHIVE_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config AND NOT dir MATCHES "\\$<")
    string(APPEND dir "/$<CONFIG>")
  endif()
  set(${out_var} "${dir}" PARENT_SCOPE)
endfunction()

# Links the DLL target with <target>.def, made from exports_file (one C
# name a line), so its export table is that list, and makes <name>.lib from
# the same file for Visual C++ callers. The path of the .lib goes into the
# target's ERRORLOG_MSVC_IMPORT_LIBRARY property.
function(errorlog_windows_dll target exports_file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${exports_file}")
  file(STRINGS "${exports_file}" names)
  if(NOT names)
    message(FATAL_ERROR "${exports_file} lists no names")
  endif()
  file(RELATIVE_PATH list_name "${PROJECT_SOURCE_DIR}" "${exports_file}")
  set(def "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
  set(text "; Made from ${list_name}; edit that list, not this file.\n")
  string(APPEND text "LIBRARY $<TARGET_FILE_NAME:${target}>\nEXPORTS\n")
  foreach(name IN LISTS names)
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${exports_file}: \"${name}\" is not a C identifier")
    endif()
    string(APPEND text "  ${name}\n")
  endforeach()
  # Written at generation, and only when its text changes.
  file(GENERATE OUTPUT "${def}" CONTENT "${text}")
  # MinGW's linker takes a .def among its inputs.
  target_sources(${target} PRIVATE "${def}")

  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  errorlog_import_library_dir(${target} dir)
  set(lib "${dir}/${name}.lib")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(machine i386)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|ARM64|arm64)$")
    set(machine arm64)
  else()
    set(machine i386:x86-64)
  endif()
  add_custom_command(OUTPUT "${lib}"
    COMMAND "${ERRORLOG_DLLTOOL}" -m ${machine} -d "${def}" -l "${lib}"
    DEPENDS "${def}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "Making the Visual C++ import library ${name}.lib"
    VERBATIM)
  add_custom_target(${target}_msvc_import_library DEPENDS "${lib}")
  add_dependencies(${target} ${target}_msvc_import_library)
  set_target_properties(${target} PROPERTIES ERRORLOG_MSVC_IMPORT_LIBRARY "${lib}")
endfunction()

# Gives target, a DLL or an executable, a version resource: the project's
# version as FileVersion (four numbers, the last 0) and ProductVersion, the
# project's name as ProductName, description as FileDescription, and the
# licence's copyright line as LegalCopyright. The two texts also go into the
# target's ERRORLOG_FILE_DESCRIPTION and ERRORLOG_LEGAL_COPYRIGHT properties,
# where the tests find them.
function(errorlog_windows_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(ERRORLOG_RC_FILE_TYPE VFT_DLL)
  elseif(type STREQUAL "EXECUTABLE")
    set(ERRORLOG_RC_FILE_TYPE VFT_APP)
  else()
    message(FATAL_ERROR "errorlog_windows_version_resource: ${target} is neither a DLL nor an executable")
  endif()
  set(numbers)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if(PROJECT_VERSION_${part} STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN numbers "," ERRORLOG_RC_VERSION_COMMAS)
  list(JOIN numbers "." ERRORLOG_RC_FILE_VERSION)
  set(license "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../LICENSE")
  file(STRINGS "${license}" copyright REGEX "^Copyright " LIMIT_COUNT 1)
  if(NOT copyright)
    message(FATAL_ERROR "${license} has no line starting \"Copyright \"")
  endif()
  # A quote inside a resource string is written twice.
  string(REPLACE "\"" "\"\"" ERRORLOG_RC_DESCRIPTION "${description}")
  string(REPLACE "\"" "\"\"" ERRORLOG_RC_COPYRIGHT "${copyright}")
  set(ERRORLOG_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(ERRORLOG_RC_INTERNAL_NAME "$<TARGET_FILE_BASE_NAME:${target}>")

  set(template "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${template}" "${license}")
  file(READ "${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  file(GENERATE OUTPUT "${rc}" CONTENT "${text}")
  target_sources(${target} PRIVATE "${rc}")
  set_target_properties(${target} PROPERTIES
    ERRORLOG_FILE_DESCRIPTION "${description}"
    ERRORLOG_LEGAL_COPYRIGHT "${copyright}")
endfunction()
