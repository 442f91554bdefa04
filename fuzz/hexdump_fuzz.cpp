// Fuzz target: the hex-dump line formatter with any length, offset and room.
//
// Input: a 32-bit length, a 32-bit offset, a 16-bit room (taken modulo the
// line's 256 possible rooms), then the bytes to dump. The bytes are placed
// at the offset inside 4 GiB of memory mapped on demand, so offsets of every
// width up to eight digits are real. The line is filled up to the room
// first: the formatter must leave that alone, append no more than the room,
// append exactly the printf form of the bytes it covers, and cover as many
// as fit.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "logging/data_dump.hpp"
#include "support/dump_reference.hpp"

namespace {

using errorlog::test::printfDumpLine;

using errorlog::logging::kMaxLineLength;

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
  const std::size_t room = static_cast<std::size_t>(data[8] | data[9] << 8) % (kMaxLineLength + 1);
  if (length != 0) offset %= length;
  std::uint8_t *memory = region();
  std::size_t placed = size - 10;
  if (placed > 16) placed = 16;
  if (length == 0) placed = 0;
  if (placed > length - offset) placed = length - offset;
  std::memcpy(memory + offset, data + 10, placed);

  errorlog::logging::LineBuffer line;
  const std::string fill(kMaxLineLength - room, 'Z');
  line.append(fill.c_str(), fill.size());
  const std::uint32_t n = errorlog::logging::formatHexDumpLine(memory, length, offset, line);
  const std::string_view text = line.view();
  if (text.size() > kMaxLineLength || text.substr(0, fill.size()) != fill) std::abort();
  const std::string_view added = text.substr(fill.size());
  if (n > 16 || (n != 0 && n > length - offset)) std::abort();
  if (n == 0) {
    if (!added.empty()) std::abort();
    // Nothing covered: there was nothing left, or not even one byte fits.
    if (length != 0 && printfDumpLine(memory, offset, 1).size() <= room) std::abort();
  } else {
    if (added != printfDumpLine(memory, offset, n)) std::abort();
    if (n < 16 && n < length - offset && printfDumpLine(memory, offset, n + 1).size() <= room) std::abort();
  }
  // Give the touched pages back, so memory stays flat however many runs.
  const std::size_t first = offset / kPage * kPage;
  ::madvise(memory + first, offset - first + 2 * kPage, MADV_DONTNEED);
  return 0;
}
