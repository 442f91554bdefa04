// Test support: the printf form of a hex-dump line, the reference that the
// dump line formatter's tests and its fuzzer compare with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace errorlog::test {

// The dump line that covers n bytes (1 to 16) of data from offset on.
inline std::string printfDumpLine(const std::uint8_t *data, std::uint32_t offset, std::uint32_t n) {
  char text[128];
  int at = std::snprintf(text, sizeof text, "%04x-%04x:", offset, offset + n - 1);
  for (std::uint32_t k = 0; k < n; ++k) {
    at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), " %02x", data[offset + k]);
  }
  return text;
}

}  // namespace errorlog::test
