// errorlog: composing a log line and sending it to its outputs.
#include "log_line.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.hpp"

namespace errorlog::logging {

namespace {

void putTwoDigits(char *at, int value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// Whether format has a conversion with the L length modifier ("%%" is no
// conversion). Everything that may stand between a '%' and its conversion
// letter is stepped over, flags, width, precision, argument numbers and
// every length modifier, so an L that a formatter could read as one is
// always seen; a malformed format errs towards being refused.
bool hasLongDoubleConversion(const char *format) noexcept {
  static constexpr char kBetween[] = "-+ #0'123456789.*$hljztqIL";
  for (const char *at = std::strchr(format, '%'); at != nullptr; at = std::strchr(at, '%')) {
    ++at;
    if (*at == '%') {
      ++at;
      continue;
    }
    for (; *at != '\0' && std::strchr(kBetween, *at) != nullptr; ++at) {
      if (*at == 'L') return true;
    }
  }
  return false;
}

}  // namespace

void LineBuffer::append(const char *text, std::size_t length) noexcept {
  if (length > room()) length = room();
  // An empty text may come without any characters at all (an empty view).
  if (length == 0) return;
  std::memcpy(text_ + length_, text, length);
  length_ += length;
}

void LineBuffer::append(const char *text) noexcept { append(text, std::strlen(text)); }

void LineBuffer::appendDecimal(long long value) noexcept {
  char digits[24];
  std::size_t at = sizeof digits;
  // Work in unsigned so the most negative value has a magnitude too.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--at] = '-';
  append(digits + at, sizeof digits - at);
}

void LineBuffer::appendHex(std::uint32_t value) noexcept {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  char digits[8];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  append(digits + at, sizeof digits - at);
}

std::size_t LineBuffer::appendSystemErrorText(int error, std::size_t limit) noexcept {
  if (limit > room()) limit = room();
  // The text and its NUL land in the room and the newline's byte after it,
  // which the buffer always has; the NUL is not part of the line.
  const std::size_t length = platform::systemErrorText(error, text_ + length_, limit + 1);
  length_ += length;
  return length;
}

void LineBuffer::appendFormatted(std::size_t keepFree, const char *format, std::va_list args) noexcept {
  const std::size_t space = room() > keepFree ? room() - keepFree : 0;
  char *at = text_ + length_;
  std::size_t written = 0;
  bool cut = false;
  if (!platform::kLongDoubleArgumentsMatch && hasLongDoubleConversion(format)) {
    // The caller's long double may not be the type the formatter would read
    // (see platform.hpp), so no argument is read: the format goes in as it
    // stands.
    written = strnlen(format, space + 1);
    cut = written > space;
    if (cut) written = space;
    std::memcpy(at, format, written);
  } else {
    // vsnprintf always leaves a NUL inside the size it is given. It gets
    // one character more than the space, and the buffer has both to spare
    // past the line's last character: a text that ends in a NUL of its own
    // right where the space ends is then seen to fit.
    const int wanted = std::vsnprintf(at, space + 2, format, args);
    if (wanted < 0) {
      // A format the C library cannot carry out leaves what it managed to
      // write.
      written = strnlen(at, space);
      cut = true;
    } else {
      // The text ends at its first NUL, which a %c or %lc of 0 can put
      // inside it: what follows is dropped, so no NUL reaches the outputs.
      written = strnlen(at, std::min(static_cast<std::size_t>(wanted), space + 1));
      cut = written > space;
      if (cut) written = space;
    }
  }
  if (cut) {
    const std::size_t mark = std::min(written, line_format::kCutMark.size());
    std::memcpy(at + written - mark, line_format::kCutMark.data(), mark);
  }
  length_ += written;
}

const char *LineBuffer::finish(std::size_t &lengthWithNewline) noexcept {
  text_[length_] = '\n';
  text_[length_ + 1] = '\0';
  lengthWithNewline = length_ + 1;
  return text_;
}

void formatTimestamp(char (&out)[kTimestampLength + 1]) noexcept {
  namespace format = line_format;
  static_assert(sizeof out == format::kTimestampShape.size() + 1);
  std::memcpy(out, format::kTimestampShape.data(), format::kTimestampLength);
  out[format::kTimestampLength] = '\0';
  std::tm local{};
  // A year outside four digits would not keep the timestamp's shape, so it
  // counts as a time that cannot be had.
  if (!platform::localTime(local) || local.tm_year < -1900 || local.tm_year > 9999 - 1900) return;
  const int year = local.tm_year + 1900;
  static_assert(format::kYear.width == 4 && format::kMonth.width == 2 && format::kDay.width == 2 &&
                format::kHour.width == 2 && format::kMinute.width == 2 && format::kSecond.width == 2);
  putTwoDigits(out + format::kMonth.at, local.tm_mon + 1);
  putTwoDigits(out + format::kDay.at, local.tm_mday);
  putTwoDigits(out + format::kYear.at, year / 100);
  putTwoDigits(out + format::kYear.at + 2, year % 100);
  putTwoDigits(out + format::kHour.at, local.tm_hour);
  putTwoDigits(out + format::kMinute.at, local.tm_min);
  putTwoDigits(out + format::kSecond.at, local.tm_sec);
}

void composeLogLine(const ErrorHandlerRecord &handle, LineBuffer &line) noexcept {
  char timestamp[kTimestampLength + 1];
  formatTimestamp(timestamp);
  line.append(timestamp, kTimestampLength);
  constexpr char separator = line_format::kTagSeparator;
  line.append(line_format::kTagOpen);
  line.append(handle.moduleName);
  line.append(&separator, 1);
  line.appendDecimal(platform::processId());
  line.append(&separator, 1);
  line.appendDecimal(platform::threadId());
  line.append(line_format::kTagClose);
}

namespace {

// Sends a finished line, newline included, to the outputs the handle asks
// for; only writeLogLine calls it.
void writeLogLine(const ErrorHandlerRecord &handle, const char *text, std::size_t length) noexcept {
  if (handle.outputFlags & kToConsole) {
    // The whole line at once, under the stdout stream's lock, out before we
    // return.
    platform::writeConsole(text, length);
  }
  if (handle.outputFlags & kToFile) {
    platform::appendLine(handle.logFilePath, text, length);
  }
}

}  // namespace

void writeLogLine(const ErrorHandlerRecord &handle, LineBuffer &line) noexcept {
  std::size_t length = 0;
  const char *text = line.finish(length);
  writeLogLine(handle, text, length);
}

void writeConsoleLine(LineBuffer &line) noexcept {
  // A record that logs to the console alone, so this line goes out exactly
  // as a handle's console lines do.
  ErrorHandlerRecord console{};
  console.outputFlags = kToConsole;
  writeLogLine(console, line);
}

void finishMessageLine(const ErrorHandlerRecord &handle, LineBuffer &line, std::string_view tail,
                       const char *format, std::va_list args) noexcept {
  line.appendFormatted(tail.size(), format, args);
  line.append(tail);
  writeLogLine(handle, line);
}

void logMessageLine(const ErrorHandlerRecord &handle, const char *head, std::string_view tail, const char *format,
                    std::va_list args) noexcept {
  LineBuffer line;
  composeLogLine(handle, line);
  line.append(head);
  finishMessageLine(handle, line, tail, format, args);
}

}  // namespace errorlog::logging
