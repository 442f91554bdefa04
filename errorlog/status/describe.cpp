// errorlog: from a status code to its description.
#include <algorithm>
#include <cstdint>

#include "errorlog.h"
#include "sense_lookup.hpp"
#include "sense_table.hpp"
#include "status_table.hpp"

namespace errorlog::status {

namespace {

constexpr std::uint32_t kPendingKey = 0x80000000u;
constexpr std::uint32_t kFirmwareErrorKey = ERRORLOG_KELM_BASE;

template <typename Row, std::size_t N, typename Key, typename KeyOf>
const char *findText(const Row (&rows)[N], Key key, KeyOf keyOf) noexcept {
  const Row *end = rows + N;
  const Row *row = std::lower_bound(rows, end, key,
                                    [&](const Row &r, Key k) { return keyOf(r) < k; });
  return (row != end && keyOf(*row) == key) ? row->text : nullptr;
}

}  // namespace

const char *lookupSenseDescription(std::uint32_t code) noexcept {
  const auto ascq = static_cast<std::uint8_t>(code >> 8);
  const auto asc = static_cast<std::uint8_t>(code >> 16);
  const std::uint16_t key = ascq < 0x50 ? ascq : static_cast<std::uint16_t>(asc << 8 | ascq);
  return findText(kSenseRows, key, [](const SenseRow &r) { return r.key(); });
}

}  // namespace errorlog::status

extern "C" const char *getErrorDescription(StatusCode code) {
  using namespace errorlog::status;
  std::uint32_t key = code;
  if ((code & 0x80000000u) != 0) {
    key = kPendingKey;
  } else if (isKELMErrorCode(code)) {
    if (const char *text = lookupSenseDescription(code)) return text;
    key = kFirmwareErrorKey;
  }
  const char *text = findText(kStatusRows, key, [](const StatusRow &r) { return r.code; });
  return text != nullptr ? text : kStatusRows[1].text;  // "unknown error"
}
