# The ABI of the shared library as abidw describes it, kept as a baseline
# in abi/liberrorlog.abi, and the check of a built library against it.
#
#   cmake -DMODE=dump -DABIDW=abidw -DLIBRARY=liberrorlog.so -DHEADERS_DIR=errorlog/include
#         -DSOURCE_DIR=<source tree> -DOUTPUT=abi/liberrorlog.abi -P abi.cmake
#   cmake -DMODE=check -DABIDW=abidw -DABIDIFF=abidiff -DLIBRARY=liberrorlog.so
#         -DHEADERS_DIR=errorlog/include -DSOURCE_DIR=<source tree>
#         -DBASELINE=abi/liberrorlog.abi -DWORK_DIR=<scratch folder> -P abi.cmake
#
# The description holds the exported functions, their ELF symbols and
# versions, and the types they reach that the public headers define; none of
# what moves with the checkout (absolute paths, line numbers, the libraries
# it needs), so one library gives one text in any tree. Types are named by
# hashes rather than by number, so a change shows in the baseline's diff as
# the lines it touches, not as every type renumbered.
#
# check describes the built library the same way, into WORK_DIR where the
# text stays for a look, and compares the two with abidiff. It fails on every
# difference abidiff finds, harmless ones included: a changed signature, a
# changed type (a field's width, order or name), a function or symbol added
# or removed, a changed SONAME or symbol version. Debug information is what abidw reads; a library built without it
# cannot be checked, so check then reports SKIPPED, and dump refuses.
foreach(variable IN ITEMS MODE ABIDW LIBRARY HEADERS_DIR SOURCE_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "abi.cmake needs -D${variable}=...")
  endif()
endforeach()

# Writes the description of library to output; has_debug_info is set to
# whether it has any.
function(describe library output has_debug_info)
  execute_process(
    COMMAND ${ABIDW} --headers-dir ${HEADERS_DIR} --drop-private-types --exported-interfaces-only
            --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed
            --type-id-style hash ${library}
    OUTPUT_VARIABLE description
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ABIDW} failed on ${library} (${result}):\n${errors}")
  endif()
  # Each translation unit is named by its path, absolute or, where the build
  # maps the source tree to "." (-ffile-prefix-map), relative; the
  # description names it relative to the source tree either way.
  string(REPLACE "path='${SOURCE_DIR}/" "path='" description "${description}")
  string(REPLACE "path='./" "path='" description "${description}")
  file(WRITE ${output} "${description}")
  if(description MATCHES "<abi-instr ")
    set(${has_debug_info} TRUE PARENT_SCOPE)
  else()
    set(${has_debug_info} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(MODE STREQUAL "dump")
  describe(${LIBRARY} ${OUTPUT}.new has_debug_info)
  if(NOT has_debug_info)
    file(REMOVE ${OUTPUT}.new)
    message(FATAL_ERROR "${LIBRARY} has no debug information, so its ABI cannot be described: "
                        "build it with -g (the RelWithDebInfo or Debug build type)")
  endif()
  file(RENAME ${OUTPUT}.new ${OUTPUT})
  message(STATUS "abi: wrote ${OUTPUT}")

elseif(MODE STREQUAL "check")
  if(NOT EXISTS ${BASELINE})
    message(FATAL_ERROR "no ABI baseline at ${BASELINE}")
  endif()
  file(MAKE_DIRECTORY ${WORK_DIR})
  get_filename_component(name ${LIBRARY} NAME)
  set(current ${WORK_DIR}/${name}.abi)
  describe(${LIBRARY} ${current} has_debug_info)
  if(NOT has_debug_info)
    message(STATUS "SKIPPED: ${LIBRARY} has no debug information to compare with the ABI baseline; "
                   "build with -g (the RelWithDebInfo or Debug build type) to check it")
    return()
  endif()
  execute_process(
    COMMAND ${ABIDIFF} --harmless ${BASELINE} ${current}
    OUTPUT_VARIABLE report
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  # The exit status is a bit field: 1 an error, 2 a usage error, 4 an ABI
  # change, 8 an incompatible one. Each fails the check.
  if(NOT result EQUAL 0)
    message(STATUS "abi: ${LIBRARY} against ${BASELINE}, abidiff exit status ${result}:\n${report}${errors}")
    message(FATAL_ERROR "the ABI differs from the baseline; if the change is meant, "
                        "write the new baseline: make abi-baseline")
  endif()
  message(STATUS "abi: ${name} matches ${BASELINE}")

else()
  message(FATAL_ERROR "MODE is dump or check, not \"${MODE}\"")
endif()
