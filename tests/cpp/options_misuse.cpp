// Must not compile: the record an Options gives points into it, so it is
// not asked of a temporary, whose strings would be gone by the time the
// record is used. Compiled once as it is, which must fail, and once
// mended, which must pass.
#include "errorlog.hpp"

ErrorHandler create(const char *path);

ErrorHandler create(const char *path) {
  ErrorHandler handle = nullptr;
#if defined(MENDED)
  const errorlog::Options options = errorlog::Options{}.file(path).module("backup");
  const ErrorHandlerOptions record = options.record();
#else
  const ErrorHandlerOptions record = errorlog::Options{}.file(path).module("backup").record();
#endif
  createErrorHandler(&handle, &record);
  return handle;
}
