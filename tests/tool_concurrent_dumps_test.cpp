// Dumps of several writers at once, read back by parse: six processes at a
// time log dumps of 1 to 400 bytes into one file, each through the tool and
// the library, whose dump lines then interleave in the file. Every byte
// parse gives a header must be that header's, no line that continues a
// header may be left as one with no header, and the share of bytes parse
// could place is printed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/capture.hpp"
#include "support/json_field.hpp"
#include "support/logging.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;

constexpr int kWriters = 6;
constexpr int kDumpsEach = 60;

// Byte i of writer w's dump d: mixed well enough that a byte given to the
// wrong header shows.
std::uint8_t expectedByte(int writer, int dump, std::size_t i) {
  std::uint32_t x = static_cast<std::uint32_t>(writer) * 1000003u + static_cast<std::uint32_t>(dump) * 7919u +
                    static_cast<std::uint32_t>(i);
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return static_cast<std::uint8_t>(x);
}

int hexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

TEST(ToolConcurrentDumps, EveryPlacedByteIsItsHeaders) {
  if (!appendsAreAtomic()) GTEST_SKIP() << "appends of one line are not whole here";
  TempDir dir;
  const std::string path = dir.file("dumps.log");
  std::vector<std::vector<std::size_t>> lengths(kWriters);
  std::vector<std::thread> writers;
  std::vector<int> failures(kWriters, 0);
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      std::mt19937 random(static_cast<unsigned>(100 + w));
      for (int d = 0; d < kDumpsEach; ++d) {
        const std::size_t length = 1 + random() % 400;
        lengths[static_cast<std::size_t>(w)].push_back(length);
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(expectedByte(w, d, i));
        // Appended rather than added up: GCC 12's -O3 sees a false overlap
        // in a chain of operator+ (-Wrestrict).
        std::string text = "w";
        text += std::to_string(w);
        text += " d";
        text += std::to_string(d);
        if (tool({"log", "--file", path, "--level", "3", "data", "-", text}, bytes).exitCode != 0) {
          ++failures[static_cast<std::size_t>(w)];
        }
      }
    });
  }
  for (std::thread &writer : writers) writer.join();
  for (int w = 0; w < kWriters; ++w) ASSERT_EQ(failures[static_cast<std::size_t>(w)], 0) << "writer " << w;

  const ProcessResult parsed = tool({"parse", path});
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
  std::uint64_t total = 0, placed = 0, undecided = 0, wrong = 0, headers = 0, noHeader = 0, ambiguousLines = 0;
  for (const auto &writer : lengths) {
    for (const std::size_t length : writer) total += length;
  }
  for (const std::string &object : splitLines(parsed.out)) {
    if (object.empty()) continue;
    const std::string kind = field(object, "kind");
    if (kind == "\"dump\"") {
      (field(object, "reason") == "\"noHeader\"" ? noHeader : ambiguousLines) += 1;
      continue;
    }
    if (kind != "\"data\"") continue;
    ++headers;
    int w = -1, d = -1;
    ASSERT_EQ(std::sscanf(field(object, "text").c_str(), "\"w%d d%d\"", &w, &d), 2) << object;
    const std::string hex = field(object, "bytes");
    const std::size_t length = lengths.at(static_cast<std::size_t>(w)).at(static_cast<std::size_t>(d));
    ASSERT_LE((hex.size() - 2) / 2, length) << object;
    for (std::size_t i = 0; 2 * i + 2 < hex.size(); ++i) {
      const char high = hex[1 + 2 * i], low = hex[2 + 2 * i];
      if (high == '?') {
        ++undecided;
        continue;
      }
      ++placed;
      if (static_cast<std::uint8_t>(hexDigit(high) << 4 | hexDigit(low)) != expectedByte(w, d, i)) ++wrong;
    }
  }
  std::printf("%d writers, %llu dumps, %llu bytes: %llu placed (%.1f%%), %llu undecided, %llu ambiguous lines, "
              "%llu wrong, %llu lines with no header\n",
              kWriters, static_cast<unsigned long long>(headers), static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(placed), total == 0 ? 0.0 : 100.0 * double(placed) / double(total),
              static_cast<unsigned long long>(undecided), static_cast<unsigned long long>(ambiguousLines),
              static_cast<unsigned long long>(wrong), static_cast<unsigned long long>(noHeader));
  EXPECT_EQ(headers, std::uint64_t{kWriters} * kDumpsEach);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(noHeader, 0u);
  // Only bytes whose owner cannot be known are left out: with six writers
  // at once, most can.
  EXPECT_GT(placed, total / 2);
}

}  // namespace
