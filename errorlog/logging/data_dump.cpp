// errorlog: data dumps, a header line and hex-dump lines of 16 bytes.
#include "data_dump.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "errorlog.h"
#include "handler_record.hpp"
#include "log_line.hpp"
#include "platform/platform.hpp"

namespace errorlog::logging {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::uint32_t kBytesPerLine = 16;
constexpr std::size_t kSmallestOut = 15;

// Lower-case hex, at least four digits; returns the number of characters.
std::size_t putOffset(char *at, std::uint32_t value) {
  std::size_t digits = 4;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  for (std::size_t i = 0; i < digits; ++i) at[i] = kHexDigits[(value >> (4 * (digits - 1 - i))) & 0xF];
  return digits;
}

std::size_t offsetWidth(std::uint32_t value) {
  char scratch[8];
  return putOffset(scratch, value);
}

}  // namespace

std::uint32_t formatHexDumpLine(const std::uint8_t *data, std::uint32_t length, std::uint32_t offset, char *out,
                                std::size_t outSize) noexcept {
  if (data == nullptr || length == 0 || offset >= length || out == nullptr || outSize < kSmallestOut) return 0;
  std::uint32_t n = kBytesPerLine;
  if ((outSize - 13) / 3 < n) n = static_cast<std::uint32_t>((outSize - 13) / 3);
  if (length - offset < n) n = length - offset;
  // Offsets past 0xffff widen the range field, so a small outSize may hold
  // fewer bytes than the four-digit reckoning above allows.
  while (n > 0 && offsetWidth(offset) + 1 + offsetWidth(offset + n - 1) + 1 + 3 * n + 1 > outSize) --n;
  if (n == 0) return 0;

  char *at = out;
  at += putOffset(at, offset);
  *at++ = '-';
  at += putOffset(at, offset + n - 1);
  *at++ = ':';
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t byte = data[offset + i];
    *at++ = ' ';
    *at++ = kHexDigits[byte >> 4];
    *at++ = kHexDigits[byte & 0xF];
  }
  *at = '\0';
  return n;
}

}  // namespace errorlog::logging

extern "C" StatusCode logDataMsg(ErrorHandler handle, const void *data, uint32_t length, const char *format, ...) {
  using namespace errorlog::logging;
  errorlog::platform::LastErrorGuard guard;
  if (handle == nullptr) return ERRORLOG_INVALID_PARAMETER;
  if (handle->outputFlags == 0 || handle->level < kDataLevel) return ERRORLOG_OK;

  // The length is unsigned, and printed so: a length past 2 GiB stays a
  // length rather than turning negative.
  char suffix[64];
  const int suffixLength = std::snprintf(suffix, sizeof suffix, " (DATA length %u)", length);
  std::va_list args;
  va_start(args, format);
  logMessageLine(*handle, "", suffix, suffixLength > 0 ? static_cast<std::size_t>(suffixLength) : 0, format, args);
  va_end(args);

  const auto *bytes = static_cast<const std::uint8_t *>(data);
  char line[kMaxLineLength + 1];
  for (std::uint32_t offset = 0; offset < length;) {
    const std::uint32_t n = formatHexDumpLine(bytes, length, offset, line, kMaxLineLength);
    if (n == 0) break;
    const std::size_t lineLength = std::strlen(line);
    line[lineLength] = '\n';
    writeLogLine(*handle, line, lineLength + 1);
    offset += n;
  }
  return ERRORLOG_OK;
}
