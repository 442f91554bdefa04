// Internal pieces the library does not export: the hex-dump line formatter
// and the bounded line buffer.
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "logging/data_dump.hpp"
#include "logging/log_line.hpp"

namespace {

using errorlog::logging::formatHexDumpLine;
using errorlog::logging::LineBuffer;

TEST(FormatHexDumpLine, CoversWhatFits) {
  const std::vector<std::uint8_t> data(40, 0xab);
  struct Case {
    std::uint32_t length, offset;
    std::size_t outSize;
    std::uint32_t covered;
    const char *text;
  };
  const Case kCases[] = {
      {40, 0, 255, 16, "0000-000f: ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab"},
      {40, 32, 255, 8, "0020-0027: ab ab ab ab ab ab ab ab"},
      {40, 39, 255, 1, "0027-0027: ab"},
      {40, 0, 16, 1, "0000-0000: ab"},
      {40, 0, 15, 0, ""},  // (15 - 13) / 3 is no byte at all
      {40, 0, 14, 0, ""},
      {40, 0, 0, 0, ""},
      {40, 0, 61, 16, "0000-000f: ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab"},
      {40, 0, 60, 15, "0000-000e: ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab"},
      {40, 40, 255, 0, ""},  // offset at the end
      {40, 41, 255, 0, ""},
      {0, 0, 255, 0, ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " offset " << c.offset << " outSize " << c.outSize);
    char out[300];
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(formatHexDumpLine(data.data(), c.length, c.offset, out, c.outSize), c.covered);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(FormatHexDumpLine, NullPointersCoverNothing) {
  const std::uint8_t byte = 1;
  char out[64] = "untouched";
  EXPECT_EQ(formatHexDumpLine(nullptr, 10, 0, out, sizeof out), 0u);
  EXPECT_EQ(formatHexDumpLine(&byte, 1, 0, nullptr, 64), 0u);
  EXPECT_STREQ(out, "untouched");
}

// Wide offsets in a small buffer: the line never runs past outSize, and what
// it writes is exactly the printf form of what it covers. The bytes come
// from 4 GiB of zero pages mapped on demand, so every offset is readable.
TEST(FormatHexDumpLine, NeverWritesPastOutSize) {
  const std::size_t span = std::size_t{1} << 32;
#if defined(_WIN32)
  void *pages = ::VirtualAlloc(nullptr, span, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
  ASSERT_NE(pages, nullptr);
#else
  void *pages = ::mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
#endif
  const auto *data = static_cast<const std::uint8_t *>(pages);
  std::mt19937 random(7);
  for (int i = 0; i < 100000; ++i) {
    // Lengths and offsets of every width, from one hex digit to eight.
    const std::uint32_t length = (random() >> (random() % 32)) | 1;
    const std::uint32_t offset = random() % length;
    const std::size_t outSize = random() % 80;
    char out[96];
    std::memset(out, 'Z', sizeof out);
    const std::uint32_t n = formatHexDumpLine(data, length, offset, out, outSize);
    for (std::size_t j = outSize; j < sizeof out; ++j) ASSERT_EQ(out[j], 'Z') << "outSize " << outSize;
    if (n == 0) continue;
    ASSERT_LE(n, 16u);
    ASSERT_LE(n, length - offset);
    char expected[96];
    int at = std::snprintf(expected, sizeof expected, "%04x-%04x:", offset, offset + n - 1);
    for (std::uint32_t k = 0; k < n; ++k) at += std::snprintf(expected + at, sizeof expected - at, " %02x", data[offset + k]);
    ASSERT_STREQ(out, expected);
    ASSERT_LT(std::strlen(out), outSize);
  }
#if defined(_WIN32)
  ::VirtualFree(pages, 0, MEM_RELEASE);
#else
  ::munmap(pages, span);
#endif
}

std::string formatted(std::size_t prefill, std::size_t keepFree, const char *format, ...) {
  LineBuffer line;
  const std::string fill(prefill, '.');
  line.append(fill.c_str(), fill.size());
  std::va_list args;
  va_start(args, format);
  line.appendFormatted(keepFree, format, args);
  va_end(args);
  std::size_t length = 0;
  const char *text = line.finish(length);
  EXPECT_EQ(text[length - 1], '\n');
  return std::string(text + prefill, length - 1 - prefill);
}

TEST(LineBuffer, CutsTheCallersTextToLeaveRoom) {
  EXPECT_EQ(formatted(0, 0, "%s", "short"), "short");
  EXPECT_EQ(formatted(250, 0, "%s", "12345"), "12345");
  EXPECT_EQ(formatted(250, 0, "%s", "123456"), "12...");
  EXPECT_EQ(formatted(250, 5, "%s", "123456"), "");     // no room: no mark either
  EXPECT_EQ(formatted(250, 3, "%s", "123456"), "..");
  EXPECT_EQ(formatted(250, 2, "%s", "123456"), "...");  // room for the mark alone
  EXPECT_EQ(formatted(250, 4, "%s", "123456"), ".");
  EXPECT_EQ(formatted(255, 0, "%s", "x"), "");
  EXPECT_EQ(formatted(100, 300, "%s", "x"), "");  // more kept free than there is
}

TEST(LineBuffer, AppendsStopAtTheEnd) {
  LineBuffer line;
  const std::string big(300, 'x');
  line.append(big.c_str(), big.size());
  line.appendDecimal(-1234567890123LL);
  EXPECT_EQ(line.length(), 255u);
  EXPECT_EQ(line.room(), 0u);
  LineBuffer numbers;
  numbers.appendDecimal(INT64_MIN);
  numbers.append(" ");
  numbers.appendDecimal(0);
  std::size_t length = 0;
  EXPECT_STREQ(numbers.finish(length), "-9223372036854775808 0\n");
}

}  // namespace
