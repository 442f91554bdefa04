# Fails unless the library's dynamic symbol table defines exactly the names
# in EXPECTED: nothing more (no internal helper, no mangled C++ name) and
# nothing less.
#   cmake -DNM=nm -DLIBRARY=liberrorlog.so -DEXPECTED=exports.txt -P check_exports.cmake
execute_process(
  COMMAND ${NM} -D --defined-only --format=just-symbols ${LIBRARY}
  OUTPUT_VARIABLE symbols
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" actual "${symbols}")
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
