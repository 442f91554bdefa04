// Data dumps: the header line and the bare hex-dump lines after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/logging.hpp"

namespace {

using namespace errorlog::test;

// The lines one logDataMsg call appends to a fresh log file, the creation
// line left out.
std::vector<std::string> dumpLines(const void *data, std::uint32_t length, std::uint8_t level = 3) {
  const TestLog log(false, "dump.log", level, "dump");
  // These checks are EXPECT, since gtest's ASSERT macros return from the function without a value
  // and so do not compile in one that returns a vector.
  EXPECT_EQ(log.status(), ERRORLOG_OK);
  EXPECT_EQ(logDataMsg(log, data, length, "read"), ERRORLOG_OK);
  std::vector<std::string> lines = log.fileLines();
  EXPECT_FALSE(lines.empty());
  // After the creation line is gone nothing may be left, as when the level is below 3, so the
  // header is touched only after a second check.
  if (!lines.empty()) lines.erase(lines.begin());
  // Only the header has its prefix stripped; the hex lines are compared exactly as they stand in
  // the file.
  if (!lines.empty()) lines[0] = messageOf(lines[0], "dump");
  return lines;
}

std::vector<std::uint8_t> counting(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

TEST(DataDump, Lines) {
  struct Case {
    const char *name;
    std::vector<std::uint8_t> data;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"empty", {}, {"read (DATA length 0)"}},
      {"one byte", {0xab}, {"read (DATA length 1)", "0000-0000: ab"}},
      {"sixteen",
       counting(16),
       {"read (DATA length 16)", "0000-000f: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"}},
      {"seventeen",
       [] {
         // Counting would put 0x10 here, the same digits as the offset 0010; 0xab tells the byte
         // from its offset.
         auto bytes = counting(17);
         bytes[16] = 0xab;
         return bytes;
       }(),
       {"read (DATA length 17)", "0000-000f: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f", "0010-0010: ab"}},
      {"twenty",
       counting(20),
       {"read (DATA length 20)", "0000-000f: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f",
        "0010-0013: 10 11 12 13"}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dumpLines(c.data.data(), static_cast<std::uint32_t>(c.data.size())), c.lines);
  }
}

TEST(DataDump, NullDataLogsTheHeaderAlone) {
  EXPECT_EQ(dumpLines(nullptr, 5), std::vector<std::string>{"read (DATA length 5)"});
  // The largest 32-bit length must print as unsigned, not as -1.
  EXPECT_EQ(dumpLines(nullptr, 0xFFFFFFFF), std::vector<std::string>{"read (DATA length 4294967295)"});
}

TEST(DataDump, NeedsLevelThree) {
  const auto bytes = counting(4);
  // The call still returns ERRORLOG_OK, which dumpLines checks, but adds no line.
  EXPECT_EQ(dumpLines(bytes.data(), 4, 2), std::vector<std::string>{});
  EXPECT_EQ(dumpLines(bytes.data(), 4, 255).size(), 2u);
}

// Past 0xffff the offsets grow a fifth digit, and the lines stay whole.
TEST(DataDump, OffsetsWidenPastFourDigits) {
  // 0x10011 bytes make 0x1001 full rows of 16 and one row of a single byte.
  const std::vector<std::uint8_t> bytes(0x10011, 0x5a);
  const std::vector<std::string> lines = dumpLines(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  ASSERT_EQ(lines.size(), 1u + 0x1001 + 1);
  // Index 0 is the header, so lines[k] starts at offset (k - 1) * 16: 0xfff * 16 = 0xfff0.
  EXPECT_EQ(lines[0x1000], "fff0-ffff: 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a");
  EXPECT_EQ(lines[0x1001], "10000-1000f: 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a");
  EXPECT_EQ(lines[0x1002], "10010-10010: 5a");
}

TEST(DataDump, ConsoleGetsTheSameLines) {
  const auto bytes = counting(33);
  // Capture starts before the log is created, so the console text includes the creation line and
  // can equal the whole file.
  StdoutCapture out;
  const TestLog log(true, "both.log", 3);
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  logDataMsg(log, bytes.data(), 33, "both %d", 33);
  const std::string console = out.finish();
  EXPECT_EQ(console, log.fileText());
  // Creation line, header, then 33 bytes as rows of 16, 16 and 1.
  EXPECT_EQ(splitLines(console).size(), 1u + 1 + 3);
}

}  // namespace
