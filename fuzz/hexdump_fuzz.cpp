// Fuzz target: the hex-dump line formatter with any length, offset and
// outSize.
//
// Input: a 32-bit length, a 32-bit offset, a 16-bit outSize, then the bytes
// to dump. The bytes are placed at the offset inside 4 GiB of memory mapped
// on demand, so offsets of every width up to eight digits are real; the
// output buffer is exactly outSize bytes, so any write past it is caught.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "logging/data_dump.hpp"

namespace {

constexpr std::size_t kSpan = std::size_t{1} << 32;
constexpr std::size_t kPage = 4096;

std::uint8_t *region() {
  static void *pages = ::mmap(nullptr, kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                              -1, 0);
  if (pages == MAP_FAILED) std::abort();
  return static_cast<std::uint8_t *>(pages);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 10) return 0;
  std::uint32_t length, offset;
  std::memcpy(&length, data, 4);
  std::memcpy(&offset, data + 4, 4);
  const std::size_t outSize = static_cast<std::size_t>(data[8] | data[9] << 8);
  if (length != 0) offset %= length;
  std::uint8_t *memory = region();
  std::size_t placed = size - 10;
  if (placed > 16) placed = 16;
  if (length == 0) placed = 0;
  if (placed > length - offset) placed = length - offset;
  std::memcpy(memory + offset, data + 10, placed);

  char *out = static_cast<char *>(std::malloc(outSize == 0 ? 1 : outSize));
  const std::uint32_t n = errorlog::logging::formatHexDumpLine(memory, length, offset, out, outSize);
  if (n > 16 || (n != 0 && n > length - offset)) std::abort();
  if (n != 0) {
    char expected[128];
    int at = std::snprintf(expected, sizeof expected, "%04x-%04x:", offset, offset + n - 1);
    for (std::uint32_t i = 0; i < n; ++i) {
      at += std::snprintf(expected + at, sizeof expected - at, " %02x", memory[offset + i]);
    }
    if (std::strlen(out) >= outSize || std::strcmp(out, expected) != 0) std::abort();
  }
  std::free(out);
  // Give the touched pages back, so memory stays flat however many runs.
  const std::size_t first = offset / kPage * kPage;
  ::madvise(memory + first, offset - first + 2 * kPage, MADV_DONTNEED);
  return 0;
}
