// Fuzz target: any completion status with any sense bytes and length.
//
// Input: the status byte, a claimed-length byte, then the sense bytes. The
// call is told a length no larger than the bytes there are, held in a
// buffer of exactly that size, so any read past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errorlog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t status = data[0];
  const std::size_t available = size - 2;
  const std::size_t length = data[1] == 0xFF ? available : (data[1] < available ? data[1] : available);
  std::uint8_t *sense = length == 0 ? nullptr : static_cast<std::uint8_t *>(std::malloc(length));
  if (length != 0) std::memcpy(sense, data + 2, length);

  const StatusCode code = formKELMErrorCode(status, sense, static_cast<std::uint32_t>(length));
  if (status == 0) {
    if (code != 0) std::abort();
  } else {
    const std::uint32_t key = length >= 3 ? (sense[2] & 0x0Fu) : 0;
    const std::uint32_t asc = length >= 14 ? sense[12] : 0;
    const std::uint32_t ascq = length >= 14 ? sense[13] : 0;
    if (code != (0x40000000u | key << 24 | asc << 16 | ascq << 8 | status)) std::abort();
    if (isKELMErrorCode(code) != 1 || getKELMErrorStatus(code) != status || getKELMErrorSenseKey(code) != key ||
        getKELMErrorAsc(code) != asc || getKELMErrorAscq(code) != ascq) {
      std::abort();
    }
  }
  // A null pointer with any length is no sense data.
  if (status != 0 && formKELMErrorCode(status, nullptr, static_cast<std::uint32_t>(size)) != (0x40000000u | status)) {
    std::abort();
  }
  std::free(sense);
  return 0;
}
