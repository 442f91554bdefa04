# Cross-building errorlog.dll and the tool for 64-bit Windows with MinGW-w64.
# The POSIX-threads flavour of the compiler brings std::thread; its runtime
# (libgcc, libstdc++, winpthreads) is linked in statically, so the DLL and
# the executables need no DLL beside them but the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ERRORLOG_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ERRORLOG_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ERRORLOG_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ERRORLOG_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ERRORLOG_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests of the Windows build run under Wine.
find_program(ERRORLOG_WINE NAMES wine64 wine)
if(ERRORLOG_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ERRORLOG_WINE})
endif()
