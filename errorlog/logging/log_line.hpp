// errorlog: composing a log line and sending it to its outputs.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "handler_record.hpp"

namespace errorlog::logging {

// A line is at most 255 characters, then its newline.
inline constexpr std::size_t kMaxLineLength = 255;

// "MM/DD/YYYY hh:mm:ss", local time.
inline constexpr std::size_t kTimestampLength = 19;

// What marks a caller's text that was cut to fit its line.
inline constexpr char kCutMark[] = "...";

// A line under construction, on the stack of the call that logs it. Every
// append is bounded: what does not fit is dropped, and nothing can write
// past the buffer.
class LineBuffer {
 public:
  std::size_t length() const noexcept { return length_; }
  std::size_t room() const noexcept { return kMaxLineLength - length_; }

  void append(const char *text, std::size_t length) noexcept;
  void append(const char *text) noexcept;
  void appendDecimal(long long value) noexcept;

  // Appends the caller's printf-formatted text, leaving keepFree characters
  // of room for what must follow it. Text that does not fit is cut and ends
  // in the cut mark. Where long double arguments cannot be trusted
  // (platform::kLongDoubleArgumentsMatch), a format with an L conversion
  // reads no argument and is appended as it stands, cut the same way.
  void appendFormatted(std::size_t keepFree, const char *format, std::va_list args) noexcept;

  // Ends the line with its newline; the result is what goes to the outputs.
  const char *finish(std::size_t &lengthWithNewline) noexcept;

 private:
  char text_[kMaxLineLength + 2];  // the line, its newline and a NUL
  std::size_t length_ = 0;
};

// Writes the 19-character local timestamp and a NUL into out. When local
// time cannot be had, the timestamp is all zeros in the same shape.
void formatTimestamp(char (&out)[kTimestampLength + 1]) noexcept;

// Starts a message line: the timestamp, then " [module:pid:tid] ".
void composeLogLine(const ErrorHandlerRecord &handle, LineBuffer &line) noexcept;

// Sends a finished line, newline included, to the console if the handle
// logs there (one write, then a flush), then to the log file if it logs
// there (opened, appended and closed). A file that cannot be written loses
// this line's copy without a report.
void writeLogLine(const ErrorHandlerRecord &handle, const char *text, std::size_t length) noexcept;

// Ends line with its newline and sends it as above.
void writeLogLine(const ErrorHandlerRecord &handle, LineBuffer &line) noexcept;

// Composes and writes a whole message line: head (such as "ERR "), the
// caller's formatted text, cut if need be, and tail, kept whole.
void logMessageLine(const ErrorHandlerRecord &handle, const char *head, const char *tail, std::size_t tailLength,
                    const char *format, std::va_list args) noexcept;

}  // namespace errorlog::logging
