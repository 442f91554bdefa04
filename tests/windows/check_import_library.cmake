# Fails unless the import library LIBRARY imports exactly the names in
# EXPECTED: each with its import address slot (__imp_name) and its call
# thunk (name), and no other import. Reads both kinds of import member, the
# short ones of LLVM's and Visual C++'s tools and the objects MinGW's
# dlltool writes, with binutils' nm.
#   cmake -DNM=x86_64-w64-mingw32-nm -DLIBRARY=errorlog.lib -DEXPECTED=exports.txt -P check_import_library.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "${LIBRARY} does not exist")
endif()
execute_process(COMMAND ${NM} --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
# One "value type name" a line; the archive's member names stand alone.
string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [^\n]+" rows "${listing}")
set(defined)
set(imports)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" symbol "${row}")
  list(APPEND defined "${symbol}")
  if(symbol MATCHES "^__imp_(.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT imports)
list(REMOVE_DUPLICATES imports)

include(${CMAKE_CURRENT_LIST_DIR}/../support/script_helpers.cmake)
compare_names("${imports}" ${EXPECTED} unexpected missing)
set(without_thunk)
foreach(name IN LISTS imports)
  if(NOT name IN_LIST defined)
    list(APPEND without_thunk ${name})
  endif()
endforeach()
if(unexpected OR missing OR without_thunk)
  message(FATAL_ERROR "imported names differ\n  unexpected: ${unexpected}\n  missing: ${missing}\n"
                      "  without a call thunk: ${without_thunk}")
endif()
list(LENGTH imports count)
message(STATUS "import library: exactly the ${count} entry points")
