// Test support: options records and handles for the logging tests.
#pragma once

#include <cstdint>
#include <string>

#include "errorlog.h"

namespace errorlog::test {

inline ErrorHandlerOptions options(bool console, const char *file, std::uint8_t level,
                                   const char *module = "test") {
  ErrorHandlerOptions o{};
  o.logToConsole = console ? 1 : 0;
  o.logToFile = file != nullptr ? 1 : 0;
  o.logFilePath = file;
  o.logLevel = level;
  o.moduleName = module;
  return o;
}

// A handle destroyed at the end of the scope.
struct ScopedHandle {
  ErrorHandler handle = nullptr;
  ScopedHandle() = default;
  ScopedHandle(const ScopedHandle &) = delete;
  ScopedHandle &operator=(const ScopedHandle &) = delete;
  ~ScopedHandle() { destroyErrorHandler(&handle); }
  ErrorHandler *operator&() { return &handle; }
  operator ErrorHandler() const { return handle; }
};

}  // namespace errorlog::test
