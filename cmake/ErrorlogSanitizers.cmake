# ERRORLOG_SANITIZE: a list of sanitizers (address, undefined, thread) for
# every target of the build, the library, the tool and the tests alike.
# Reports are fatal: a test that triggers one fails.
set(ERRORLOG_SANITIZE "" CACHE STRING "Sanitizers to build with: address;undefined or thread")

if(ERRORLOG_SANITIZE)
  list(JOIN ERRORLOG_SANITIZE "," sanitizers)
  add_compile_options(-fsanitize=${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${sanitizers})
endif()
