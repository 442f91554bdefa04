// parse of a file it reads in chunks on several threads must give, byte for
// byte, what one reader gives reading the same lines from a pipe: dumps
// open across a chunk's end, lines longer than a chunk, lines cut, torn
// lines, Windows line ends and a last line without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/json_field.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;

constexpr char kTime[] = "12/24/2026 10:00:00";

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string hexByte(unsigned value) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[value >> 4 & 0xF], kDigits[value & 0xF]};
}

std::string dumpLine(std::size_t first, std::size_t count, std::mt19937 &random) {
  char offsets[16];
  std::snprintf(offsets, sizeof offsets, "%04zx-%04zx:", first, first + count - 1);
  std::string line = offsets;
  for (std::size_t i = 0; i < count; ++i) {
    // Appended a piece at a time: GCC 12's -O3 sees a false overlap in
    // " " + text (-Wrestrict).
    line += ' ';
    line += hexByte(random() & 0xFF);
  }
  return line;
}

// About size bytes of log as eight threads of one process write it, half
// of them dumping at any moment, with the odd line no writer made whole.
std::string mixedLog(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  struct Writer {
    std::size_t length = 0;  // of the dump it writes, 0 for none
    std::size_t next = 0;    // the dump's next offset
  };
  std::vector<Writer> writers(8);
  std::string log;
  std::size_t giant = size / 3;
  const auto tag = [](std::size_t writer) { return std::string(kTime) + " [disk:100:" + std::to_string(200 + writer) + "] "; };
  while (log.size() < size) {
    const std::size_t w = random() % writers.size();
    Writer &writer = writers[w];
    const unsigned roll = random() % 1000;
    const char *end = roll % 7 == 0 ? "\r\n" : "\n";
    if (writer.length > 0 && roll < 900) {
      const std::size_t count = std::min<std::size_t>(16, writer.length - writer.next);
      log += dumpLine(writer.next, count, random) + end;
      writer.next += count;
      if (writer.next == writer.length) writer.length = 0;
      continue;
    }
    writer.length = 0;
    if (roll < 200) {
      writer.length = 1 + random() % 400;
      writer.next = 0;
      log += tag(w) + "inquiry (DATA length " + std::to_string(writer.length) + ")" + end;
    } else if (roll < 600) {
      log += tag(w) + "poll " + std::to_string(random() % 100) + ": drives online" + end;
    } else if (roll < 800) {
      log += tag(w) + (roll % 2 ? "ERR rebuild - (0x45885202) rebuild is already running" : "ERR open - (0x4030) logical drive not found") + end;
    } else if (roll < 900) {
      // A Windows system text ends in a line end of its own.
      log += tag(w) + "ERR open - syserr: (5) Access is denied.\r\r\n\r\n";
    } else if (roll < 960) {
      log += tag(w) + "ERR open - syserr: (2) No such file or directory" + end;
    } else if (roll < 975) {
      log += "not a log line\n";
    } else if (roll < 985) {
      // A killed writer's line with the next one glued on.
      log += std::string(kTime).substr(0, 12) + tag(w) + "after a torn write" + end;
    } else if (roll < 995) {
      log += tag(w) + "bytes \xff\xfe and caf\xc3\xa9" + end;
    } else if (random() % 50 == 0) {
      // Longer than any line: cut, its rest skipped.
      log += tag(w) + std::string(70000 + random() % 5000, 'x') + end;
    } else {
      log += tag(w) + "done" + end;
    }
    // Twice, a line longer than a chunk of the reading.
    if (log.size() > giant) {
      log += tag(w) + std::string((1 << 20) + random() % 100000, 'y') + end;
      giant += size / 2;
    }
  }
  log += tag(0) + "the last line has no line end";
  return log;
}

std::size_t objectCount(const std::string &out) { return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')); }

// The objects of a parse in chunks against one reader's, compared by the
// first object that differs, not as two large texts.
void expectSameObjects(const ProcessResult &chunked, const ProcessResult &piped) {
  std::size_t at = 0;
  while (at < chunked.out.size() && at < piped.out.size() && chunked.out[at] == piped.out[at]) ++at;
  const std::size_t object = at == 0 ? 0 : piped.out.rfind('\n', at - 1) + 1;
  EXPECT_EQ(at, piped.out.size()) << "one reader: " << piped.out.substr(object, 300)
                                  << "\nin chunks: " << chunked.out.substr(object, 300);
  EXPECT_EQ(chunked.out.size(), piped.out.size());
}

struct Case {
  const char *name;
  std::vector<std::string> options;
};

TEST(ToolChunkedParse, FileReadInChunksGivesWhatOneReaderGives) {
  TempDir dir;
  const std::string path = dir.file("mixed.log");
  const std::string log = mixedLog(6 << 20, 7);
  writeFile(path, log);
  const Case cases[] = {
      {"every record", {"--strict"}},
      {"filtered", {"--kind", "data,dump,torn", "--module", "disk"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> fromFile = {"parse"};
    fromFile.insert(fromFile.end(), c.options.begin(), c.options.end());
    std::vector<std::string> fromPipe = fromFile;
    fromFile.push_back(path);
    const ProcessResult chunked = tool(fromFile);
    const ProcessResult piped = tool(fromPipe, log);
    EXPECT_EQ(chunked.exitCode, piped.exitCode);
    EXPECT_EQ(chunked.err, piped.err);
    ASSERT_GT(objectCount(piped.out), 1000u);
    expectSameObjects(chunked, piped);
  }
}

// One dump that never ends: the reader from before reads on through every
// chunk, holding the records behind it until its limits give it up, and
// those leave in bursts of megabytes.
TEST(ToolChunkedParse, ADumpOpenAcrossEveryChunkGivesWhatOneReaderGives) {
  TempDir dir;
  const std::string path = dir.file("endless.log");
  std::mt19937 random(5);
  std::string log = std::string(kTime) + " [disk:100:200] inquiry (DATA length 1000000)\n";
  for (std::size_t line = 0, next = 0; log.size() < (5u << 20); ++line) {
    if (line % 250 == 0) {
      log += dumpLine(next, 16, random) + "\n";
      next += 16;
    } else {
      log += std::string(kTime) + " [disk:100:" + std::to_string(201 + line % 3) + "] poll " + std::to_string(line) + "\n";
    }
  }
  writeFile(path, log);
  const ProcessResult chunked = tool({"parse", path});
  const ProcessResult piped = tool({"parse"}, log);
  EXPECT_EQ(chunked.exitCode, 0) << chunked.err;
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  ASSERT_GT(objectCount(piped.out), 50000u);
  expectSameObjects(chunked, piped);
}

// About size bytes of log as writers threads write it, each dumping
// almost all the time, its dumps of a few lengths: many dumps are open at
// once, their lines at the same offsets, which ties them together. After
// every escapedEvery lines (0: none), a line of control bytes, each one
// six bytes in JSON; after every tinyEvery (0: none), a line of one byte.
std::string crowdedLog(std::size_t size, std::size_t writers, std::size_t escapedEvery, std::size_t tinyEvery,
                       unsigned seed) {
  std::mt19937 random(seed);
  struct Writer {
    std::size_t length = 0;
    std::size_t next = 0;
  };
  std::vector<Writer> open(writers);
  std::string log;
  for (std::size_t line = 1; log.size() < size; ++line) {
    const std::size_t w = random() % open.size();
    Writer &writer = open[w];
    const std::string tag = std::string(kTime) + " [disk:100:" + std::to_string(200 + w) + "] ";
    if (escapedEvery != 0 && line % escapedEvery == 0) {
      log += tag + std::string(300, '\x01') + "\n";
    } else if (tinyEvery != 0 && line % tinyEvery == 0) {
      log += "x\n";
    } else if (writer.length > 0 && random() % 20 != 0) {
      const std::size_t count = std::min<std::size_t>(16, writer.length - writer.next);
      log += dumpLine(writer.next, count, random) + "\n";
      writer.next += count;
      if (writer.next == writer.length) writer.length = 0;
    } else {
      constexpr std::size_t kLengths[] = {48, 64, 100};
      writer.length = kLengths[random() % 3];
      writer.next = 0;
      log += tag + "inquiry (DATA length " + std::to_string(writer.length) + ")\n";
    }
  }
  return log;
}

// Chunks that would cost a worker too much: the tool reads their lines, or
// the rest of them, on the thread that joins the chunks, and must still
// give what one reader gives.
TEST(ToolChunkedParse, ChunksTooCostlyForAWorkerGiveWhatOneReaderGives) {
  TempDir dir;
  struct Log {
    const char *name;
    std::string bytes;
  };
  const Log logs[] = {
      // The attacher's reckoning of their dumps outgrows a worker's room.
      {"forty writers dumping at once", crowdedLog(3 << 18, 40, 0, 0, 21)},
      // Objects far larger than the chunk, dumps open across it.
      {"lines escaped six to one", crowdedLog(2 << 20, 4, 2, 0, 22)},
      {"lines of a byte", crowdedLog(3 << 19, 4, 0, 2, 23)},
  };
  for (const Log &log : logs) {
    SCOPED_TRACE(log.name);
    const std::string path = dir.file("crowded.log");
    writeFile(path, log.bytes);
    const ProcessResult chunked = tool({"parse", path});
    const ProcessResult piped = tool({"parse"}, log.bytes);
    EXPECT_EQ(chunked.exitCode, piped.exitCode) << chunked.err;
    EXPECT_EQ(chunked.err, piped.err);
    ASSERT_GT(objectCount(piped.out), 5000u);
    expectSameObjects(chunked, piped);
  }
}

// The file member of each object, in order.
std::vector<std::string> filesOfObjects(const std::string &out) {
  std::vector<std::string> files;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    files.push_back(field(out.substr(at, end - at), "file"));
    at = end + 1;
  }
  return files;
}

TEST(ToolChunkedParse, SeveralInputsLeaveInTheirOrder) {
  TempDir dir;
  const std::string first = dir.file("first.log");
  const std::string second = dir.file("second.log");
  writeFile(first, mixedLog(3 << 20, 11));
  writeFile(second, mixedLog(1 << 20, 12));
  const std::string piped = mixedLog(100000, 13);
  const ProcessResult all = tool({"parse", first, "-", second}, piped);
  ASSERT_EQ(all.exitCode, 0) << all.err;
  std::vector<std::string> expected;
  expected.insert(expected.end(), objectCount(tool({"parse", first}).out), "\"" + first + "\"");
  expected.insert(expected.end(), objectCount(tool({"parse"}, piped).out), "\"-\"");
  expected.insert(expected.end(), objectCount(tool({"parse", second}).out), "\"" + second + "\"");
  EXPECT_EQ(filesOfObjects(all.out), expected);
}

}  // namespace
