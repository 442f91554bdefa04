// Fuzz target: any status code and any buffer length through the
// description calls.
//
// Input: a 32-bit code, then a 16-bit buffer length (little-endian).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "errorlog.h"
#include "status/sense_table.hpp"
#include "status/status_table.hpp"

namespace {

// Every text either table can give.
const std::set<std::string> &allTexts() {
  static const std::set<std::string> texts = [] {
    std::set<std::string> all;
    for (const auto &row : errorlog::status::kStatusRows) all.insert(row.text);
    for (const auto &row : errorlog::status::kSenseRows) all.insert(row.text);
    return all;
  }();
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 6) return 0;
  std::uint32_t code;
  std::memcpy(&code, data, 4);
  const std::uint32_t length = static_cast<std::uint32_t>(data[4] | data[5] << 8);

  const char *text = getErrorDescription(code);
  if (text == nullptr || allTexts().count(text) == 0) std::abort();

  // Exactly as long as the call is told, so a write past it is caught.
  char *buffer = static_cast<char *>(std::malloc(length == 0 ? 1 : length));
  std::memset(buffer, 'Z', length == 0 ? 1 : length);
  const StatusCode result = getKELMErrorDescription(code, buffer, length);
  const bool bit30 = (code & 0x40000000u) != 0;
  if (!bit30) {
    if (result != ERRORLOG_INVALID_PARAMETER) std::abort();
  } else if (length < ERRORLOG_KELM_DESCRIPTION_LENGTH) {
    if (result != ERRORLOG_BUFFER_TOO_SMALL) std::abort();
  } else if (result != ERRORLOG_OK || std::strlen(buffer) != 59) {
    std::abort();
  }
  if (result != ERRORLOG_OK) {
    for (std::uint32_t i = 0; i < length; ++i) {
      if (buffer[i] != 'Z') std::abort();  // failures leave the buffer alone
    }
  } else {
    for (std::uint32_t i = 60; i < length; ++i) {
      if (buffer[i] != 'Z') std::abort();  // nothing past the 60 bytes
    }
  }
  std::free(buffer);
  return 0;
}
