// errorlog: composing a log line and sending it to its outputs.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "handler_record.hpp"
#include "line_format.hpp"

namespace errorlog::logging {

using line_format::kMaxLineLength;
using line_format::kTimestampLength;

// A line under construction, on the stack of the call that logs it. Every
// append is bounded: what does not fit is dropped, and nothing can write
// past the buffer.
class LineBuffer {
 public:
  std::size_t length() const noexcept { return length_; }
  std::size_t room() const noexcept { return kMaxLineLength - length_; }
  // The characters so far; the newline is added only when the line is sent.
  std::string_view view() const noexcept { return {text_, length_}; }

  void append(const char *text, std::size_t length) noexcept;
  void append(const char *text) noexcept;
  void append(std::string_view text) noexcept { append(text.data(), text.size()); }
  void appendDecimal(long long value) noexcept;
  // Lower-case hexadecimal without leading zeros, as "%x" prints it.
  void appendHex(std::uint32_t value) noexcept;

  // Appends the caller's printf-formatted text, leaving keepFree characters
  // of room for what must follow it. The text ends at its first NUL, as a C
  // string does, so a NUL that a %c of 0 puts inside it never reaches an
  // output. Text that does not fit is cut and ends in the cut mark. Where
  // long double arguments cannot be trusted
  // (platform::kLongDoubleArgumentsMatch), a format with an L conversion
  // reads no argument and is appended as it stands, cut the same way.
  void appendFormatted(std::size_t keepFree, const char *format, std::va_list args) noexcept;

  // Appends the system's text for error (platform::systemErrorText) when it
  // fits whole in limit characters and in the room left; otherwise appends
  // nothing. Returns the number of characters appended.
  std::size_t appendSystemErrorText(int error, std::size_t limit) noexcept;

 private:
  friend void writeLogLine(const ErrorHandlerRecord &handle, LineBuffer &line) noexcept;

  // Ends the line with its newline; the result is what goes to the outputs.
  const char *finish(std::size_t &lengthWithNewline) noexcept;

  char text_[kMaxLineLength + 2];  // the line, its newline and a NUL
  std::size_t length_ = 0;
};

// Writes the 19-character local timestamp and a NUL into out. When local
// time cannot be had, the timestamp is all zeros in the same shape.
void formatTimestamp(char (&out)[kTimestampLength + 1]) noexcept;

// Starts a message line: the timestamp, then " [module:pid:tid] ".
void composeLogLine(const ErrorHandlerRecord &handle, LineBuffer &line) noexcept;

// The one way out for every line: ends line with its newline and sends it
// to the console if the handle logs there (the whole line at once), then to
// the log file if it logs there (opened, appended and closed). The platform
// layer turns the newline into the system's line end (CR LF on Windows). An
// output that cannot be written loses this line's copy without a report.
void writeLogLine(const ErrorHandlerRecord &handle, LineBuffer &line) noexcept;

// Ends line with its newline and sends it to the console alone, as above,
// whatever any handle says: for what is printed before a handle exists.
void writeConsoleLine(LineBuffer &line) noexcept;

// The finishing step of every message line, whose start (timestamp, tag and
// head) line already holds: the caller's formatted text, cut if need be,
// then tail, kept whole, then out through writeLogLine.
void finishMessageLine(const ErrorHandlerRecord &handle, LineBuffer &line, std::string_view tail,
                       const char *format, std::va_list args) noexcept;

// Composes and writes a whole message line: head (such as "ERR "), the
// caller's formatted text, cut if need be, and tail, kept whole.
void logMessageLine(const ErrorHandlerRecord &handle, const char *head, std::string_view tail, const char *format,
                    std::va_list args) noexcept;

}  // namespace errorlog::logging
