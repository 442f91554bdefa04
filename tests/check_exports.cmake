# Fails unless the library exports exactly the names in EXPECTED: nothing
# more (no internal helper, no mangled or decorated C++ name) and nothing
# less. Reads the ELF dynamic symbol table with nm, or a DLL's export table
# with objdump.
#   cmake -DNM=nm -DLIBRARY=liberrorlog.so -DEXPECTED=exports.txt -P check_exports.cmake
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
  execute_process(
    COMMAND ${NM} -D --defined-only --format=just-symbols ${LIBRARY}
    OUTPUT_VARIABLE symbols
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
  endif()
  string(REGEX REPLACE "\n$" "" symbols "${symbols}")
  string(REPLACE "\n" ";" actual "${symbols}")
endif()
list(SORT actual)
list(REMOVE_DUPLICATES actual)

file(STRINGS ${EXPECTED} expected)
list(SORT expected)

set(unexpected ${actual})
list(REMOVE_ITEM unexpected ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
if(unexpected OR missing)
  message(FATAL_ERROR "exported names differ\n  unexpected: ${unexpected}\n  missing: ${missing}")
endif()
list(LENGTH actual count)
message(STATUS "exports: exactly the ${count} entry points")
