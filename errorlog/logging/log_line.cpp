// errorlog: composing a log line and sending it to its outputs.
#include "log_line.hpp"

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
    // vsnprintf always leaves a NUL inside the size it is given; the buffer
    // has that byte to spare past the line's last character.
    const int wanted = std::vsnprintf(at, space + 1, format, args);
    // A format the C library cannot carry out leaves what it managed to write.
    written = wanted < 0 ? strnlen(at, space) : static_cast<std::size_t>(wanted);
    cut = wanted < 0 || written > space;
    if (written > space) written = space;
  }
  if (cut) {
    const std::size_t mark = written < sizeof kCutMark - 1 ? written : sizeof kCutMark - 1;
    std::memcpy(at + written - mark, kCutMark, mark);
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
  std::memcpy(out, "00/00/0000 00:00:00", sizeof out);
  std::tm local{};
  // A year outside four digits would not keep the timestamp's shape, so it
  // counts as a time that cannot be had.
  if (!platform::localTime(local) || local.tm_year < -1900 || local.tm_year > 9999 - 1900) return;
  const int year = local.tm_year + 1900;
  putTwoDigits(out, local.tm_mon + 1);
  putTwoDigits(out + 3, local.tm_mday);
  putTwoDigits(out + 6, year / 100);
  putTwoDigits(out + 8, year % 100);
  putTwoDigits(out + 11, local.tm_hour);
  putTwoDigits(out + 14, local.tm_min);
  putTwoDigits(out + 17, local.tm_sec);
}

void composeLogLine(const ErrorHandlerRecord &handle, LineBuffer &line) noexcept {
  char timestamp[kTimestampLength + 1];
  formatTimestamp(timestamp);
  line.append(timestamp, kTimestampLength);
  line.append(" [", 2);
  line.append(handle.moduleName);
  line.append(":", 1);
  line.appendDecimal(platform::processId());
  line.append(":", 1);
  line.appendDecimal(platform::threadId());
  line.append("] ", 2);
}

void writeLogLine(const ErrorHandlerRecord &handle, const char *text, std::size_t length) noexcept {
  if (handle.outputFlags & kToConsole) {
    // One call for the whole line: the stream's lock keeps lines of
    // concurrent threads apart, and the flush sends it out before we return.
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
  }
  if (handle.outputFlags & kToFile) {
    platform::appendLine(handle.logFilePath, text, length);
  }
}

void writeLogLine(const ErrorHandlerRecord &handle, LineBuffer &line) noexcept {
  std::size_t length = 0;
  const char *text = line.finish(length);
  writeLogLine(handle, text, length);
}

void logMessageLine(const ErrorHandlerRecord &handle, const char *head, const char *tail, std::size_t tailLength,
                    const char *format, std::va_list args) noexcept {
  LineBuffer line;
  composeLogLine(handle, line);
  line.append(head);
  line.appendFormatted(tailLength, format, args);
  line.append(tail, tailLength);
  writeLogLine(handle, line);
}

}  // namespace errorlog::logging
