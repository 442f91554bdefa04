// errorlog: data dumps, a header line and hex-dump lines of 16 bytes.
#include "data_dump.hpp"

#include <cstdarg>
#include <cstddef>

#include "errorlog.h"
#include "handler_record.hpp"
#include "log_line.hpp"
#include "platform/platform.hpp"

namespace errorlog::logging {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
namespace format = line_format;
constexpr std::uint32_t kBytesPerLine = format::kBytesPerDumpLine;
constexpr std::size_t kLongestLine = format::kLongestDumpLine;

// Lower-case hex, at least four digits; returns the number of characters.
std::size_t putOffset(char *at, std::uint32_t value) {
  std::size_t digits = format::kMinOffsetDigits;
  while (digits < format::kMaxOffsetDigits && (value >> (4 * digits)) != 0) ++digits;
  for (std::size_t i = 0; i < digits; ++i) at[i] = kHexDigits[(value >> (4 * (digits - 1 - i))) & 0xF];
  return digits;
}

std::size_t offsetWidth(std::uint32_t value) {
  char scratch[8];
  return putOffset(scratch, value);
}

// The characters of the line that covers n bytes from offset on.
std::size_t lineLength(std::uint32_t offset, std::uint32_t n) {
  return offsetWidth(offset) + 1 + offsetWidth(offset + n - 1) + 1 + format::kDumpByteWidth * std::size_t{n};
}

}  // namespace

std::uint32_t formatHexDumpLine(const std::uint8_t *data, std::uint32_t length, std::uint32_t offset,
                                LineBuffer &line) noexcept {
  if (data == nullptr || offset >= length) return 0;
  std::uint32_t n = length - offset < kBytesPerLine ? length - offset : kBytesPerLine;
  // Offsets past 0xffff widen the range field, so the length is reckoned
  // with the widths of the line's own first and last offset.
  while (n > 0 && lineLength(offset, n) > line.room()) --n;
  if (n == 0) return 0;

  char text[kLongestLine];
  char *at = text;
  at += putOffset(at, offset);
  *at++ = format::kOffsetSeparator;
  at += putOffset(at, offset + n - 1);
  *at++ = format::kOffsetsEnd;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t byte = data[offset + i];
    *at++ = ' ';
    *at++ = kHexDigits[byte >> 4];
    *at++ = kHexDigits[byte & 0xF];
  }
  line.append(text, static_cast<std::size_t>(at - text));
  return n;
}

}  // namespace errorlog::logging

extern "C" StatusCode logDataMsg(ErrorHandler handle, const void *data, uint32_t length, const char *format, ...) {
  using namespace errorlog::logging;
  errorlog::platform::LastErrorGuard guard;
  if (handle == nullptr) return ERRORLOG_INVALID_PARAMETER;
  if (!logsAt(*handle, kDataLevel)) return ERRORLOG_OK;

  // The length is unsigned, and printed so: a length past 2 GiB stays a
  // length rather than turning negative.
  LineBuffer suffix;
  suffix.append(format::kDataHead);
  suffix.appendDecimal(length);
  suffix.append(format::kDataClose);
  std::va_list args;
  va_start(args, format);
  logMessageLine(*handle, "", suffix.view(), format, args);
  va_end(args);

  // Dump lines go out bare, without timestamp or tag.
  const auto *bytes = static_cast<const std::uint8_t *>(data);
  for (std::uint32_t offset = 0; offset < length;) {
    LineBuffer line;
    const std::uint32_t n = formatHexDumpLine(bytes, length, offset, line);
    if (n == 0) break;
    writeLogLine(*handle, line);
    offset += n;
  }
  return ERRORLOG_OK;
}
