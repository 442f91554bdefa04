# Install rules of the manual pages and the bash completion.
#
# The pages are installed compressed, as distributions ship them (Debian's
# policy asks for it): gzip -9n at build time, so that the bytes do not
# depend on the time or the folder of the build. Without gzip they are
# installed as they are; man reads both.
if(WIN32)
  return()
endif()

find_program(ERRORLOG_GZIP gzip)

set(errorlog_man_outputs)
foreach(section 1 3 5)
  set(source ${PROJECT_SOURCE_DIR}/man/errorlog.${section})
  if(ERRORLOG_GZIP)
    set(errorlog_man${section} ${PROJECT_BINARY_DIR}/man/errorlog.${section}.gz)
    add_custom_command(OUTPUT ${errorlog_man${section}}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${ERRORLOG_GZIP} -9nc ${source} > ${errorlog_man${section}}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND errorlog_man_outputs ${errorlog_man${section}})
  else()
    set(errorlog_man${section} ${source})
  endif()
endforeach()
if(errorlog_man_outputs)
  add_custom_target(errorlog_man_pages ALL DEPENDS ${errorlog_man_outputs})
endif()

install(FILES ${errorlog_man3} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Development)

# `man 3 createErrorHandler` and the like: each entry point is a symbolic
# link to errorlog(3), which describes them all (its NAME line lists them,
# for whatis and apropos). Links rather than .so pages, as Debian's policy
# prefers; the list is the one list of exports.
include(ErrorlogExports)
errorlog_read_exports(${PROJECT_SOURCE_DIR}/errorlog/exports.txt errorlog_entry_points)
get_filename_component(errorlog_man3_name ${errorlog_man3} NAME)
string(REPLACE "errorlog.3" "" errorlog_man3_suffix "${errorlog_man3_name}")
set(errorlog_man3_links)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man/links)
foreach(name IN LISTS errorlog_entry_points)
  set(link ${PROJECT_BINARY_DIR}/man/links/${name}.3${errorlog_man3_suffix})
  file(CREATE_LINK ${errorlog_man3_name} ${link} SYMBOLIC)
  list(APPEND errorlog_man3_links ${link})
endforeach()
install(FILES ${errorlog_man3_links} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Development)
if(TARGET errorlog_tool)
  install(FILES ${errorlog_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tools)
  install(FILES ${errorlog_man5} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT Tools)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/errorlog.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME errorlog
    COMPONENT Tools)
endif()
