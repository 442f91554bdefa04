/* Must not compile with format warnings as errors: the logging calls carry
 * printf format checks, so a mismatched argument is the caller's compile
 * error, not a crash at run time. Built once as it is, which must fail, and
 * once with the argument mended, which must pass, so the failure can only
 * come from the check. */
#include "errorlog.h"

void misuse(ErrorHandler handle);

void misuse(ErrorHandler handle) {
#ifdef MENDED
  logErrMsg(handle, 1, "%d", 42);
#else
  logErrMsg(handle, 1, "%s", 42);
#endif
}
