// Test support: options records and handles for the logging tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture.hpp"
#include "errorlog.h"
#include "system.hpp"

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

// The handle most logging tests start from, made from
// options(console, file, level, module) with file the name of the log file
// in a fresh directory of its own, or null for none. status() is what the
// creation returned. The handle goes first, closing the file, then the
// directory. To see the creation line, capture standard output before
// making one.
class TestLog {
 public:
  TestLog(bool console, const char *file, std::uint8_t level, const char *module = "test") {
    if (file != nullptr) {
      dir_.emplace();
      path_ = dir_->file(file);
    }
    options_ = errorlog::test::options(console, file != nullptr ? path_.c_str() : nullptr, level, module);
    status_ = createErrorHandler(&handle_, &options_);
  }
  TestLog(const TestLog &) = delete;
  TestLog &operator=(const TestLog &) = delete;

  StatusCode status() const { return status_; }
  operator ErrorHandler() const { return handle_; }
  const ErrorHandlerOptions &options() const { return options_; }

  // The log file and its directory; only with a file.
  const std::string &path() const { return path_; }
  const TempDir &dir() const { return dir_.value(); }
  std::string fileText() const { return readFile(path_); }
  std::vector<std::string> fileLines() const { return splitLines(readFile(path_)); }

 private:
  std::optional<TempDir> dir_;
  std::string path_;
  ErrorHandlerOptions options_{};
  ScopedHandle handle_;
  StatusCode status_ = ERRORLOG_OK;
};

}  // namespace errorlog::test
