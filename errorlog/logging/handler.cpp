// errorlog: creating and destroying logging handles.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "errorlog.h"
#include "handler_record.hpp"
#include "log_line.hpp"
#include "platform/platform.hpp"

namespace {

using namespace errorlog::logging;

// The options record is part of the interface: callers compiled against it
// rely on these offsets.
static_assert(offsetof(ErrorHandlerOptions, logToConsole) == 0);
static_assert(offsetof(ErrorHandlerOptions, logToAux1) == 1);
static_assert(offsetof(ErrorHandlerOptions, logToFile) == 2);
static_assert(offsetof(ErrorHandlerOptions, logToAux2) == 3);
static_assert(offsetof(ErrorHandlerOptions, logLevel) == 5);
static_assert(offsetof(ErrorHandlerOptions, logSizeLimit) == 6);
static_assert(offsetof(ErrorHandlerOptions, reserved2) == 8);
static_assert(offsetof(ErrorHandlerOptions, logFilePath) == 16);
static_assert(sizeof(void *) != 8 || offsetof(ErrorHandlerOptions, moduleName) == 32);
static_assert(sizeof(void *) != 8 || sizeof(ErrorHandlerOptions) == 40);

constexpr char kDefaultModuleName[] = "NONAME";

// A switch is on only when its byte is exactly 1.
bool isOn(std::uint8_t value) { return value == 1; }

void copyCut(char *to, const char *from, std::size_t maxLength) {
  const std::size_t length = strnlen(from, maxLength);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

}  // namespace

extern "C" {

StatusCode createErrorHandler(ErrorHandler *handlerOut, const ErrorHandlerOptions *options) {
  errorlog::platform::LastErrorGuard guard;
  if (handlerOut == nullptr) return ERRORLOG_INVALID_PARAMETER;
  const ErrorHandlerOptions none{};
  const ErrorHandlerOptions &o = options != nullptr ? *options : none;
  const bool toFile = isOn(o.logToFile) && o.logFilePath != nullptr;

  // The file is tried before anything is allocated, so a failure leaves
  // nothing behind but the file the open may have created.
  if (toFile) {
    if (strnlen(o.logFilePath, kLogFilePathLength + 1) > kLogFilePathLength) return ERRORLOG_PATH_TOO_LONG;
    if (int error = 0; !errorlog::platform::probeAppend(o.logFilePath, error)) {
      // On the console whatever the options say: there is no handle yet.
      LineBuffer notice;
      notice.append("createErrorHandler failed - (");
      notice.appendDecimal(error);
      notice.append(")", 1);
      writeConsoleLine(notice);
      return ERRORLOG_OPERATION_FAILED;
    }
  }

  auto *handle = static_cast<ErrorHandlerRecord *>(std::calloc(1, sizeof(ErrorHandlerRecord)));
  if (handle == nullptr) return ERRORLOG_OUT_OF_MEMORY;
  if (toFile) handle->outputFlags |= kToFile;
  if (isOn(o.logToConsole)) handle->outputFlags |= kToConsole;
  if (isOn(o.logToAux1)) handle->outputFlags |= kToAux1;
  if (isOn(o.logToAux2)) handle->outputFlags |= kToAux2;
  handle->level = o.logLevel;
  copyCut(handle->moduleName, o.moduleName != nullptr ? o.moduleName : kDefaultModuleName, kModuleNameLength);
  if (toFile) copyCut(handle->logFilePath, o.logFilePath, kLogFilePathLength);
  *handlerOut = handle;

  // At every level, level 0 included.
  LineBuffer line;
  composeLogLine(*handle, line);
  line.append(errorlog::line_format::kStarted);
  writeLogLine(*handle, line);
  return ERRORLOG_OK;
}

StatusCode destroyErrorHandler(ErrorHandler *handlerPtr) {
  if (handlerPtr == nullptr) return ERRORLOG_INVALID_PARAMETER;
  ErrorHandler handle = *handlerPtr;
  *handlerPtr = nullptr;
  std::free(handle);
  return ERRORLOG_OK;
}

StatusCode modifyErrorHandler(ErrorHandler, const ErrorHandlerOptions *) { return ERRORLOG_NOT_IMPLEMENTED; }

}  // extern "C"
