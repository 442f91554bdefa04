# Fails unless the library exports exactly the names in EXPECTED: nothing
# more (no internal helper, no mangled or decorated C++ name) and nothing
# less. Reads the ELF dynamic symbol table with nm, or a DLL's export table
# with objdump. With VERSION_NODE, every ELF export must also carry that
# version as its default one (name@@NODE); the node's own symbol is not an
# export.
#   cmake -DNM=nm -DLIBRARY=liberrorlog.so -DEXPECTED=exports.txt [-DVERSION_NODE=ERRORLOG_1.0] -P check_exports.cmake
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DLIBRARY=errorlog.dll -DEXPECTED=exports.txt -P check_exports.cmake
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
  endif()
  # The names follow "[Ordinal/Name Pointer] Table", one "[  n] name" a line.
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} has no export name table")
  endif()
  string(SUBSTRING "${dump}" ${at} -1 dump)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" rows "${dump}")
  set(actual)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${row}")
    list(APPEND actual "${name}")
  endforeach()
else()
  # Current nm (GNU and LLVM) shows versions with -D as name@@NODE; older
  # GNU nm shows them only when asked, an option LLVM's nm refuses.
  foreach(options IN ITEMS "" "--with-symbol-versions")
    execute_process(
      COMMAND ${NM} -D --defined-only --format=just-symbols ${options} ${LIBRARY}
      OUTPUT_VARIABLE symbols
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
    endif()
    if(NOT VERSION_NODE OR symbols MATCHES "@")
      break()
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" symbols "${symbols}")
  string(REPLACE "\n" ";" symbols "${symbols}")
  set(actual)
  set(unversioned)
  foreach(symbol IN LISTS symbols)
    string(REGEX MATCH "^([^@]*)(@@?(.*))?$" _ "${symbol}")
    set(name "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
    if(VERSION_NODE AND name STREQUAL VERSION_NODE)
      continue()
    endif()
    list(APPEND actual "${name}")
    if(VERSION_NODE AND NOT version STREQUAL "@@${VERSION_NODE}")
      list(APPEND unversioned "${symbol}")
    endif()
  endforeach()
  if(unversioned)
    list(JOIN unversioned ", " unversioned)
    message(FATAL_ERROR "exports without the default version ${VERSION_NODE}: ${unversioned}")
  endif()
endif()
list(SORT actual)
list(REMOVE_DUPLICATES actual)

include(${CMAKE_CURRENT_LIST_DIR}/support/script_helpers.cmake)
compare_names("${actual}" ${EXPECTED} unexpected missing)
if(unexpected OR missing)
  message(FATAL_ERROR "exported names differ\n  unexpected: ${unexpected}\n  missing: ${missing}")
endif()
list(LENGTH actual count)
if(VERSION_NODE)
  message(STATUS "exports: exactly the ${count} entry points, each at version ${VERSION_NODE}")
else()
  message(STATUS "exports: exactly the ${count} entry points")
endif()
