// errorlog tool: setting the thread's last error value, which logSysErrMsg
// reports.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#endif

namespace errorlog::tool {

inline void setLastError(int error) {
#if defined(_WIN32)
  ::SetLastError(static_cast<DWORD>(error));
#else
  errno = error;
#endif
}

}  // namespace errorlog::tool
