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
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "logging/data_dump.hpp"
#include "logging/log_line.hpp"
#include "support/dump_reference.hpp"

namespace {

using errorlog::test::printfDumpLine;

using errorlog::logging::formatHexDumpLine;
using errorlog::logging::kMaxLineLength;
using errorlog::logging::LineBuffer;

// A line with exactly room characters of room left: the rest is filled
// with fill first.
LineBuffer lineWithRoom(std::size_t room, char fill = '.') {
  LineBuffer line;
  const std::string text(kMaxLineLength - room, fill);
  line.append(text.c_str(), text.size());
  return line;
}


// The room is counted in characters: a line of n bytes at four-digit
// offsets takes 10 + 3n of them, and gets exactly that much.
TEST(FormatHexDumpLine, CoversWhatFits) {
  const std::vector<std::uint8_t> data(40, 0xab);
  struct Case {
    std::uint32_t length, offset;
    std::size_t room;
    std::uint32_t covered;
    const char *text;
  };
  const Case kCases[] = {
      {40, 0, 255, 16, "0000-000f: ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab"},
      {40, 32, 255, 8, "0020-0027: ab ab ab ab ab ab ab ab"},
      {40, 39, 255, 1, "0027-0027: ab"},
      {40, 0, 58, 16, "0000-000f: ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab"},
      {40, 0, 57, 15, "0000-000e: ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab"},
      {40, 0, 16, 2, "0000-0001: ab ab"},
      {40, 0, 15, 1, "0000-0000: ab"},
      {40, 0, 13, 1, "0000-0000: ab"},
      {40, 0, 12, 0, ""},  // not even one byte
      {40, 0, 0, 0, ""},
      {40, 40, 255, 0, ""},  // offset at the end
      {40, 41, 255, 0, ""},
      {0, 0, 255, 0, ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " offset " << c.offset << " room " << c.room);
    LineBuffer line = lineWithRoom(c.room);
    EXPECT_EQ(formatHexDumpLine(data.data(), c.length, c.offset, line), c.covered);
    EXPECT_EQ(line.view().substr(kMaxLineLength - c.room), c.text);
  }
}

TEST(FormatHexDumpLine, NullDataCoversNothing) {
  LineBuffer line;
  EXPECT_EQ(formatHexDumpLine(nullptr, 10, 0, line), 0u);
  EXPECT_EQ(line.length(), 0u);
}

// Wide offsets in a small room: the line never takes more than the room it
// is given, leaves what the line held before alone, is exactly the printf
// form of what it covers, and covers as much as fits. The bytes come from
// 4 GiB of zero pages mapped on demand, so every offset is readable.
TEST(FormatHexDumpLine, NeverRunsPastTheRoom) {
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
    const std::size_t room = random() % 80;
    LineBuffer line = lineWithRoom(room, 'Z');
    const std::uint32_t n = formatHexDumpLine(data, length, offset, line);
    const std::string_view before = line.view().substr(0, kMaxLineLength - room);
    ASSERT_EQ(before.find_first_not_of('Z'), std::string_view::npos) << "room " << room;
    const std::string_view added = line.view().substr(kMaxLineLength - room);
    ASSERT_LE(n, 16u);
    ASSERT_LE(n, length - offset);
    if (n == 0) {
      ASSERT_EQ(added, "");
      ASSERT_GT(printfDumpLine(data, offset, 1).size(), room);
      continue;
    }
    ASSERT_EQ(added, printfDumpLine(data, offset, n));
    if (n < 16 && n < length - offset) {
      ASSERT_GT(printfDumpLine(data, offset, n + 1).size(), room);
    }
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
  return std::string(line.view().substr(prefill));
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

// The text ends at its first NUL, as a C string does. Where that NUL falls
// against the room decides whether the text is cut.
TEST(LineBuffer, TextEndsAtItsFirstNul) {
  EXPECT_EQ(formatted(0, 0, "a%cb", 0), "a");
  EXPECT_EQ(formatted(0, 0, "%c", 0), "");
  EXPECT_EQ(formatted(0, 0, "%.*s|", 6, "ab\0\1\2\3"), "ab|");
  EXPECT_EQ(formatted(250, 0, "%s%c%s", "1234", 0, "6789"), "1234");    // before the end of the room
  EXPECT_EQ(formatted(250, 0, "%s%c%s", "12345", 0, "6789"), "12345");  // right at the end: fits
  EXPECT_EQ(formatted(250, 0, "%s%c%s", "123456", 0, "789"), "12...");  // past it: cut
  EXPECT_EQ(formatted(250, 2, "%s%c%s", "123", 0, "456"), "123");
  EXPECT_EQ(formatted(0, 0, "%300d%c%s", 7, 0, "after").size(), kMaxLineLength);
}

TEST(LineBuffer, AppendsStopAtTheEnd) {
  LineBuffer line;
  const std::string big(300, 'x');
  line.append(big.c_str(), big.size());
  line.appendDecimal(-1234567890123LL);
  line.appendHex(0xffffffff);
  EXPECT_EQ(line.length(), 255u);
  EXPECT_EQ(line.room(), 0u);
  LineBuffer numbers;
  numbers.appendDecimal(INT64_MIN);
  numbers.append(" ");
  numbers.appendDecimal(0);
  EXPECT_EQ(numbers.view(), "-9223372036854775808 0");
  // A hex number cut at the end keeps its leading digits.
  LineBuffer edge = lineWithRoom(3);
  edge.appendHex(0x45885202);
  EXPECT_EQ(edge.view().substr(kMaxLineLength - 3), "458");
}

// appendHex is "%x": lower case, no leading zeros.
TEST(LineBuffer, HexIsPrintfHex) {
  for (const std::uint32_t value : {0x0u, 0x1u, 0xau, 0x4030u, 0x45885202u, 0x80000000u, 0xffffffffu}) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%x", value);
    LineBuffer line;
    line.appendHex(value);
    EXPECT_EQ(line.view(), expected) << expected;
  }
}

}  // namespace
