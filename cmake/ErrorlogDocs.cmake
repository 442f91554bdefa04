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
if(TARGET errorlog_tool)
  install(FILES ${errorlog_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tools)
  install(FILES ${errorlog_man5} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT Tools)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/errorlog.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME errorlog
    COMPONENT Tools)
endif()
