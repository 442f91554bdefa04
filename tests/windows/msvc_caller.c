/* A caller built the way Visual C++ builds one, without its C runtime:
 * clang for the MSVC target, linked against errorlog.lib by lld-link. To
 * it, long double is a 64-bit double passed by value, so its %L formats
 * must reach the log as written rather than be read as MinGW's 80-bit type.
 * check_msvc_caller.cmake builds it, runs it and reads its lines. */
#include "errorlog.h"

/* The C runtime defines this for programs that use floating point. */
int _fltused = 0;

/* Zero-initialised without a call to memset, which only the runtime has. */
static ErrorHandlerOptions options;

int mainCRTStartup(void) {
  long double value = 1.5L;
  ErrorHandler handle = 0;
  options.logToConsole = 1;
  options.logLevel = 2;
  options.moduleName = "msvc";
  if (sizeof value != sizeof(double)) return 3;
  if (createErrorHandler(&handle, &options) != ERRORLOG_OK) return 2;
  logInfoMsg(handle, "long double %Lf and %d", value, 3);
  logInfoMsg(handle, "double %.1f, %zu bytes", 2.5, sizeof value);
  logErrMsg(handle, 0x4030, "%*Lg", 8, value);
  return destroyErrorHandler(&handle) == ERRORLOG_OK && handle == 0 ? 0 : 1;
}
