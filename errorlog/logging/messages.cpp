// errorlog: informational, error and system error lines.
#include <cstdarg>

#include "errorlog.h"
#include "handler_record.hpp"
#include "log_line.hpp"
#include "platform/platform.hpp"
#include "status/longest_description.hpp"

namespace {

using namespace errorlog::logging;

namespace format = errorlog::line_format;

// An error line's status part, " - (0x%x) " and the code's description:
// 16 characters at most before the description, then the longest
// description of either table, measured from the tables themselves. The
// bound keeps the status part whole in every line, beside the longest
// timestamp and tag, without crowding the caller's text out.
constexpr std::size_t kStatusPartLength = 16 + errorlog::status::kLongestDescriptionLength;
static_assert(kStatusPartLength < 128, "a description this long leaves the caller's text no room in the line");

}  // namespace

extern "C" {

StatusCode logInfoMsg(ErrorHandler handle, const char *format, ...) {
  errorlog::platform::LastErrorGuard guard;
  if (handle == nullptr) return ERRORLOG_INVALID_PARAMETER;
  if (!logsAt(*handle, kInfoLevel)) return ERRORLOG_OK;
  std::va_list args;
  va_start(args, format);
  logMessageLine(*handle, "", {}, format, args);
  va_end(args);
  return ERRORLOG_OK;
}

StatusCode logErrMsg(ErrorHandler handle, StatusCode code, const char *format, ...) {
  errorlog::platform::LastErrorGuard guard;
  if (handle == nullptr) return ERRORLOG_INVALID_PARAMETER;
  if (!logsAt(*handle, kErrorLevel)) return ERRORLOG_OK;
  LineBuffer tail;
  tail.append(format::kStatusHead);
  tail.appendHex(code);
  tail.append(format::kStatusClose);
  tail.append(getErrorDescription(code));
  std::va_list args;
  va_start(args, format);
  logMessageLine(*handle, format::kErrorHead.data(), tail.view(), format, args);
  va_end(args);
  return ERRORLOG_OK;
}

StatusCode logSysErrMsg(ErrorHandler handle, const char *format, ...) {
  // The guard holds the thread's last error from before anything here ran;
  // that is the error to report.
  errorlog::platform::LastErrorGuard guard;
  if (handle == nullptr) return ERRORLOG_INVALID_PARAMETER;
  if (!logsAt(*handle, kErrorLevel)) return ERRORLOG_OK;
  const int error = guard.saved();

  LineBuffer line;
  composeLogLine(*handle, line);
  line.append(format::kErrorHead);

  LineBuffer tail;
  tail.append(format::kSystemHead);
  tail.appendDecimal(error);
  tail.append(format::kSystemClose);
  // The system's text goes in whole or not at all, and the caller's text
  // yields to it: it gets the room the line has left after the timestamp,
  // the tag, "ERR " and the status part, computed without wrapping below 0.
  tail.appendSystemErrorText(error, line.room() > tail.length() ? line.room() - tail.length() : 0);

  std::va_list args;
  va_start(args, format);
  finishMessageLine(*handle, line, tail.view(), format, args);
  va_end(args);
  return ERRORLOG_OK;
}

}  // extern "C"
