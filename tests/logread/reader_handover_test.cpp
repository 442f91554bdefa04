// Two readers of one file, one that read on into a part of it from before
// and one started at the part's first line: once the first says the second
// holds what it holds (sameAsFromMark), both must put out the same records
// from there on, which is what parse's chunks rely on. And a reader reset
// for another input reads it as a new one would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "logread/reader.hpp"

namespace {

using namespace errorlog::logread;

// Every field of each record, one line of text a record: two transcripts
// are equal when their records are.
class Transcript final : public Sink {
 public:
  void record(const Record &r) override {
    std::string text;
    const auto add = [&text](std::string_view piece) {
      text += piece;
      text += '|';
    };
    const auto number = [&add](std::uint64_t value) { add(std::to_string(value)); };
    for (const std::uint64_t value : {std::uint64_t{static_cast<unsigned>(r.kind)}, r.line, r.offset}) number(value);
    for (const std::string_view field :
         {r.time, r.module, r.pid, r.tid, r.text, r.hex, r.errorNumber, r.systemText, r.raw}) {
      add(field);
    }
    for (const std::uint64_t value : {r.lengthValue, std::uint64_t{r.truncated}, std::uint64_t{r.ambiguous},
                                      std::uint64_t{r.bytesCut}, std::uint64_t{r.cut}, std::uint64_t{r.first},
                                      std::uint64_t{r.last}, std::uint64_t{static_cast<unsigned>(r.reason)}}) {
      number(value);
    }
    add("bytes");
    for (const std::uint8_t byte : r.bytes) number(byte);
    add("headers");
    for (const std::uint64_t line : r.headers) number(line);
    for (const UndecidedRange &range : r.undecided) {
      add("undecided");
      number(range.first);
      number(range.last);
      for (const std::uint64_t line : range.lines) number(line);
    }
    lines.push_back(std::move(text));
  }
  std::vector<std::string> lines;
};

std::string dumpLine(std::size_t first, std::size_t count, std::mt19937 &random) {
  char text[16];
  std::snprintf(text, sizeof text, "%04zx-%04zx:", first, first + count - 1);
  std::string line = text;
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, " %02x", static_cast<unsigned>(random() & 0xFF));
    line += text;
  }
  return line;
}

// The lines of a log as writers threads of one process write it at once,
// most of them dumping: dumps of a few lengths that many share, so that
// lines fit several headers, dumps left unfinished, stray dump lines, a
// Windows system text with its line end of its own, and lines no writer
// made whole.
std::vector<std::string> interleavedLog(unsigned writers, std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  struct Writer {
    std::size_t length = 0;  // of the dump it writes, 0 for none
    std::size_t next = 0;
  };
  std::vector<Writer> state(writers);
  const std::size_t lengths[] = {16, 31, 32, 33, 48, 100, 1, 400};
  std::vector<std::string> lines;
  while (lines.size() < count) {
    const std::size_t w = random() % writers;
    Writer &writer = state[w];
    const std::string tag = "12/24/2026 10:00:00 [disk:100:" + std::to_string(300 + w) + "] ";
    const unsigned roll = random() % 1000;
    if (writer.length > 0 && roll < 930) {
      const std::size_t bytes = std::min<std::size_t>(16, writer.length - writer.next);
      lines.push_back(dumpLine(writer.next, bytes, random));
      writer.next += bytes;
      if (writer.next == writer.length) writer.length = 0;
      continue;
    }
    writer.length = 0;
    if (roll < 500) {
      writer.length = lengths[random() % std::size(lengths)];
      writer.next = 0;
      lines.push_back(tag + "inquiry (DATA length " + std::to_string(writer.length) + ")");
    } else if (roll < 800) {
      lines.push_back(tag + "poll: drives online");
    } else if (roll < 880) {
      lines.push_back(tag + "ERR open - (0x4030) logical drive not found");
    } else if (roll < 920) {
      lines.push_back(tag + "ERR open - syserr: (5) Access is denied.\r");
      lines.emplace_back();
    } else if (roll < 960) {
      lines.push_back(dumpLine(16 * (random() % 3), 16, random));
    } else {
      lines.push_back("not a log line");
    }
  }
  return lines;
}

// Gives lines [from, to) to reader, at the offsets a file of them has.
class Lines {
 public:
  explicit Lines(const std::vector<std::string> &lines) : lines_(lines) {
    std::uint64_t offset = 0;
    for (const std::string &line : lines) {
      offsets_.push_back(offset);
      offset += line.size() + 1;
    }
  }
  void feed(Reader &reader, std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i) reader.line(SourceLine{lines_[i], offsets_[i], false});
  }
  std::size_t size() const { return lines_.size(); }

 private:
  const std::vector<std::string> &lines_;
  std::vector<std::uint64_t> offsets_;
};

Filters dumpsAndErrorsOnly() {
  Filters filters;
  filters.kinds = bitOf(Kind::dump) | bitOf(Kind::err);
  return filters;
}

struct HandoverCase {
  const char *name;
  unsigned writers;
  Filters filters;
  bool givesUp;  // the attacher's limits make it give up on some dumps
  std::size_t lines;
};

class Handover : public testing::TestWithParam<HandoverCase> {};

TEST_P(Handover, OnceTheReaderFromBeforeSaysSoBothReadOnAlike) {
  const HandoverCase &c = GetParam();
  std::size_t met = 0;
  std::size_t givenUp = 0;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const std::vector<std::string> log = interleavedLog(c.writers, c.lines, seed);
    const Lines lines(log);
    for (std::size_t mark = 101; mark + 500 < lines.size(); mark += 199) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", mark after line " + std::to_string(mark));
      Transcript before;
      Transcript fresh;
      Reader carried(c.filters, "app.log", true, before);
      lines.feed(carried, 0, mark);
      carried.markFrom();
      Reader started(c.filters, "app.log", true, fresh);
      started.startAfter(mark);
      std::size_t at = mark;
      bool same = false;
      while (at < lines.size() && !same) {
        lines.feed(carried, at, at + 1);
        lines.feed(started, at, at + 1);
        ++at;
        same = started.givenUp() == 0 && carried.sameAsFromMark();
      }
      if (started.givenUp() != 0) ++givenUp;
      if (!same) continue;
      ++met;
      const std::size_t carriedFrom = before.lines.size();
      const std::size_t startedFrom = fresh.lines.size();
      const std::uint64_t carriedProblems = carried.problems();
      const std::uint64_t startedProblems = started.problems();
      lines.feed(carried, at, lines.size());
      lines.feed(started, at, lines.size());
      carried.closeDumps();
      started.closeDumps();
      const std::vector<std::string> carriedOn(before.lines.begin() + static_cast<std::ptrdiff_t>(carriedFrom),
                                               before.lines.end());
      const std::vector<std::string> startedOn(fresh.lines.begin() + static_cast<std::ptrdiff_t>(startedFrom),
                                               fresh.lines.end());
      ASSERT_EQ(carriedOn, startedOn) << "after line " << at;
      EXPECT_EQ(carried.problems() - carriedProblems, started.problems() - startedProblems);
    }
  }
  // The logs keep dumps open across nearly every line: the readers meet
  // where no dump from before is left, not where both hold nothing.
  EXPECT_GT(met, 0u);
  EXPECT_EQ(givenUp != 0, c.givesUp);
}

INSTANTIATE_TEST_SUITE_P(Logs, Handover,
                         testing::Values(HandoverCase{"four_writers", 4, {}, false, 3000},
                                         HandoverCase{"four_writers_headers_hidden", 4, dumpsAndErrorsOnly(), false, 3000},
                                         // Lines that fit too many headers: some are given up on.
                                         HandoverCase{"eight_writers", 8, {}, true, 3000}),
                         [](const testing::TestParamInfo<HandoverCase> &info) { return std::string(info.param.name); });

// A reader reset in the middle of open dumps holds nothing of them: what it
// reads next comes out as from a new reader.
TEST(Reader, AResetReaderReadsAsANewOne) {
  const Filters every;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const std::vector<std::string> first = interleavedLog(10, 3000, seed);
    const std::vector<std::string> second = interleavedLog(4, 3000, seed + 100);
    Transcript reused;
    Reader reader(every, "app.log", true, reused);
    Lines(first).feed(reader, 0, first.size());
    ASSERT_FALSE(reader.settled());
    reused.lines.clear();
    reader.reset();
    EXPECT_TRUE(reused.lines.empty());
    EXPECT_EQ(reader.problems(), 0u);
    Lines(second).feed(reader, 0, second.size());
    reader.closeDumps();

    Transcript fresh;
    Reader newReader(every, "app.log", true, fresh);
    Lines(second).feed(newReader, 0, second.size());
    newReader.closeDumps();
    EXPECT_EQ(reused.lines, fresh.lines) << "seed " << seed;
    EXPECT_EQ(reader.problems(), newReader.problems());
  }
}

}  // namespace
