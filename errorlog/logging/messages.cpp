// errorlog: informational, error and system error lines.
#include <cstdarg>
#include <cstdio>

#include "errorlog.h"
#include "handler_record.hpp"
#include "log_line.hpp"
#include "platform/platform.hpp"
#include "status/longest_description.hpp"

namespace {

using namespace errorlog::logging;

constexpr char kErrorHead[] = "ERR ";

// An error line's status part, " - (0x%x) " and the code's description:
// 16 characters at most before the description, the longest description of
// either table, and the NUL. Sized from the tables themselves, so a longer
// row grows the buffer rather than being cut; the bound keeps the status
// part from crowding the caller's text out of the line.
constexpr std::size_t kStatusPartSize = 16 + errorlog::status::kLongestDescriptionLength + 1;
static_assert(kStatusPartSize <= 128, "a description this long leaves the caller's text no room in the line");

// Whether a call of the given level gets through: no outputs at all, or a
// level below it, and nothing is formatted.
bool passes(const ErrorHandlerRecord &handle, std::uint8_t needed) {
  return handle.outputFlags != 0 && handle.level >= needed;
}

}  // namespace

extern "C" {

StatusCode logInfoMsg(ErrorHandler handle, const char *format, ...) {
  errorlog::platform::LastErrorGuard guard;
  if (handle == nullptr) return ERRORLOG_INVALID_PARAMETER;
  if (!passes(*handle, kInfoLevel)) return ERRORLOG_OK;
  std::va_list args;
  va_start(args, format);
  logMessageLine(*handle, "", "", 0, format, args);
  va_end(args);
  return ERRORLOG_OK;
}

StatusCode logErrMsg(ErrorHandler handle, StatusCode code, const char *format, ...) {
  errorlog::platform::LastErrorGuard guard;
  if (handle == nullptr) return ERRORLOG_INVALID_PARAMETER;
  if (!passes(*handle, kErrorLevel)) return ERRORLOG_OK;
  char tail[kStatusPartSize];
  const int tailLength = std::snprintf(tail, sizeof tail, " - (0x%x) %s", code, getErrorDescription(code));
  std::va_list args;
  va_start(args, format);
  logMessageLine(*handle, kErrorHead, tail, tailLength > 0 ? static_cast<std::size_t>(tailLength) : 0, format,
                 args);
  va_end(args);
  return ERRORLOG_OK;
}

StatusCode logSysErrMsg(ErrorHandler handle, const char *format, ...) {
  // The guard holds the thread's last error from before anything here ran;
  // that is the error to report.
  errorlog::platform::LastErrorGuard guard;
  if (handle == nullptr) return ERRORLOG_INVALID_PARAMETER;
  if (!passes(*handle, kErrorLevel)) return ERRORLOG_OK;
  const int error = guard.saved();

  LineBuffer line;
  composeLogLine(*handle, line);
  line.append(kErrorHead);

  char tail[kMaxLineLength + 1];
  const int statusLength = std::snprintf(tail, sizeof tail, " - syserr: (%d) ", error);
  const std::size_t m = statusLength > 0 ? static_cast<std::size_t>(statusLength) : 0;
  // The system's text goes in whole or not at all, and the caller's text
  // yields to it: it gets the room the line has left after the timestamp,
  // the tag, "ERR " and the status part, computed without wrapping below 0.
  const std::size_t room = line.room() > m ? line.room() - m : 0;
  const std::size_t textLength = errorlog::platform::systemErrorText(error, tail + m, room + 1);

  std::va_list args;
  va_start(args, format);
  line.appendFormatted(m + textLength, format, args);
  va_end(args);
  line.append(tail, m + textLength);
  writeLogLine(*handle, line);
  return ERRORLOG_OK;
}

}  // extern "C"
