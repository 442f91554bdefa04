// errorlog: folding completion status and sense data into a status code,
// and taking such a code apart again.
#include <cstdint>
#include <cstring>

#include "errorlog.h"

namespace {

// Fixed-format sense data: sense key in the low nibble of byte 2, ASC in
// byte 12, ASCQ in byte 13.
constexpr std::uint32_t kSenseKeyByte = 2;
constexpr std::uint32_t kAscByte = 12;
constexpr std::uint32_t kAscqByte = 13;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The fields text with its hex digits left blank; the positions below are
// where each field's digits go. Filling a template keeps the call to a
// handful of stores and makes its length fixed by construction.
constexpr char kFieldsTemplate[] = "completion status: 0x__ sense key: 0x_ asc: 0x__ ascq: 0x__";
static_assert(sizeof kFieldsTemplate == ERRORLOG_KELM_DESCRIPTION_LENGTH,
              "the fields text is 59 characters and a NUL");
constexpr std::size_t kStatusAt = 21;
constexpr std::size_t kSenseKeyAt = 37;
constexpr std::size_t kAscAt = 46;
constexpr std::size_t kAscqAt = 57;

void putHexByte(char *at, std::uint8_t value) {
  at[0] = kHexDigits[value >> 4];
  at[1] = kHexDigits[value & 0x0F];
}

}  // namespace

extern "C" {

StatusCode formKELMErrorCode(uint8_t status, const uint8_t *sense, uint32_t senseLength) {
  if (status == 0) return ERRORLOG_OK;
  // Without sense data there is nothing to read, whatever length is claimed.
  if (sense == nullptr) senseLength = 0;
  const std::uint32_t senseKey = senseLength > kSenseKeyByte ? (sense[kSenseKeyByte] & 0x0Fu) : 0;
  std::uint32_t asc = 0;
  std::uint32_t ascq = 0;
  if (senseLength > kAscqByte) {
    asc = sense[kAscByte];
    ascq = sense[kAscqByte];
  }
  return ERRORLOG_KELM_BASE | senseKey << 24 | asc << 16 | ascq << 8 | status;
}

uint8_t isKELMErrorCode(StatusCode code) {
  return (code & 0xF0000000u) == ERRORLOG_KELM_BASE ? 1 : 0;
}

uint8_t getKELMErrorStatus(StatusCode code) { return static_cast<uint8_t>(code); }
uint8_t getKELMErrorAscq(StatusCode code) { return static_cast<uint8_t>(code >> 8); }
uint8_t getKELMErrorAsc(StatusCode code) { return static_cast<uint8_t>(code >> 16); }
uint8_t getKELMErrorSenseKey(StatusCode code) { return static_cast<uint8_t>((code >> 24) & 0x0Fu); }

StatusCode getKELMErrorDescription(StatusCode code, char *buffer, uint32_t bufferLength) {
  // Only bit 30 is asked for here, a looser test than isKELMErrorCode.
  if ((code & ERRORLOG_KELM_BASE) == 0 || buffer == nullptr) return ERRORLOG_INVALID_PARAMETER;
  if (bufferLength < ERRORLOG_KELM_DESCRIPTION_LENGTH) return ERRORLOG_BUFFER_TOO_SMALL;

  std::memcpy(buffer, kFieldsTemplate, sizeof kFieldsTemplate);
  putHexByte(buffer + kStatusAt, getKELMErrorStatus(code));
  buffer[kSenseKeyAt] = kHexDigits[getKELMErrorSenseKey(code)];
  putHexByte(buffer + kAscAt, getKELMErrorAsc(code));
  putHexByte(buffer + kAscqAt, getKELMErrorAscq(code));
  return ERRORLOG_OK;
}

}  // extern "C"
