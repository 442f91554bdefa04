// Tests of the dump attacher: which dump lines join which data headers, the
// limits that close a header early, and the order records leave in.
#include "logread/dump_attacher.hpp"

#include "logread/dump_worlds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace errorlog::logread {
namespace {

// What the sink got of a record, copied: the views die with the call.
struct Got {
  Kind kind = Kind::unparsed;
  std::uint64_t line = 0;
  std::string tid;
  std::string raw;
  std::vector<std::uint8_t> bytes;
  bool truncated = false;
  bool ambiguous = false;
  bool bytesCut = false;
  struct Range {
    std::uint64_t first, last;
    std::vector<std::uint64_t> lines;
    bool operator==(const Range &) const = default;
    friend void PrintTo(const Range &range, std::ostream *out) {
      *out << range.first << "-" << range.last << " in lines";
      for (const std::uint64_t line : range.lines) *out << " " << line;
    }
  };
  std::vector<Range> undecided;
  std::uint32_t first = 0, last = 0;
  DumpReason reason = DumpReason::noHeader;
  std::vector<std::uint64_t> headers;
};

class FakeSink : public Sink {
 public:
  void record(const Record &record) override {
    Got got;
    got.kind = record.kind;
    got.line = record.line;
    got.tid = record.tid;
    got.raw = record.raw;
    got.bytes.assign(record.bytes.begin(), record.bytes.end());
    got.truncated = record.truncated;
    got.ambiguous = record.ambiguous;
    got.bytesCut = record.bytesCut;
    for (const UndecidedRange &range : record.undecided) {
      got.undecided.push_back({range.first, range.last, {range.lines.begin(), range.lines.end()}});
    }
    got.first = record.first;
    got.last = record.last;
    got.reason = record.reason;
    got.headers.assign(record.headers.begin(), record.headers.end());
    records.push_back(std::move(got));
  }

  // The record of the line numbered line; fails when there is none.
  const Got &of(std::uint64_t line) const {
    for (const Got &got : records) {
      if (got.line == line) return got;
    }
    ADD_FAILURE() << "no record of line " << line;
    static const Got none;
    return none;
  }

  std::vector<Got> records;
};

// The bytes a writer's dump holds at an offset: every writer's differ, so a
// byte given to the wrong header shows.
std::uint8_t byteOf(unsigned writer, std::uint64_t offset) {
  return static_cast<std::uint8_t>(writer * 73 + offset * 7 + (offset >> 8));
}

std::vector<std::uint8_t> bytesOf(unsigned writer, std::uint64_t from, std::uint64_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::uint64_t i = 0; i < count; ++i) bytes.push_back(byteOf(writer, from + i));
  return bytes;
}

// Gives lines to an attacher as the reader does, numbering them from 1.
// Writer n logs as pid 100, tid n.
class Feeder {
 public:
  explicit Feeder(Sink &sink) : attacher(sink) {}

  std::uint64_t header(unsigned writer, std::uint64_t length, bool shown = true) {
    const std::string tid = std::to_string(writer);
    Record record = start(Kind::data);
    record.pid = "100";
    record.tid = tid;
    record.text = "dump";
    const std::string digits = std::to_string(length);
    record.length = digits;
    record.lengthValue = length;
    attacher.writerLogged(record.pid, record.tid);
    attacher.header(serial_, record, shown);
    return record.line;
  }

  // A dump line from first of the given bytes.
  std::uint64_t dump(std::uint32_t first, const std::vector<std::uint8_t> &bytes, bool shown = true) {
    return dumpNamed(first, static_cast<std::uint32_t>(first + bytes.size() - 1), bytes, shown);
  }

  // A dump line of writer's dump, count bytes from first.
  std::uint64_t dumpOf(unsigned writer, std::uint32_t first, std::uint32_t count, bool shown = true) {
    return dump(first, bytesOf(writer, first, count), shown);
  }

  // A dump line whose offsets say first-last, whatever its bytes.
  std::uint64_t dumpNamed(std::uint32_t first, std::uint32_t last, const std::vector<std::uint8_t> &bytes,
                          bool shown = true) {
    Record record = start(Kind::dump);
    record.first = first;
    record.last = last;
    record.bytes = bytes;
    attacher.dumpLine(serial_, record, shown);
    return record.line;
  }

  std::uint64_t message(unsigned writer) {
    const std::string tid = std::to_string(writer);
    Record record = start(Kind::info);
    record.pid = "100";
    record.tid = tid;
    record.text = "next";
    attacher.writerLogged(record.pid, record.tid);
    attacher.record(record);
    return record.line;
  }

  std::uint64_t other(const std::string &raw) {
    Record record = start(Kind::unparsed);
    record.raw = raw;
    attacher.record(record);
    return record.line;
  }

  void end() { attacher.closeAll(); }

  DumpAttacher attacher;

 private:
  Record start(Kind kind) {
    ++serial_;
    attacher.startLine(serial_);
    Record record;
    record.kind = kind;
    record.line = serial_;
    record.offset = serial_ * 100;
    record.file = "test.log";
    return record;
  }

  std::uint64_t serial_ = 0;
};

std::vector<std::uint64_t> linesOf(const FakeSink &sink) {
  std::vector<std::uint64_t> lines;
  for (const Got &got : sink.records) lines.push_back(got.line);
  return lines;
}

// One writer's dumps, each whole: every byte in its header's record, and
// nothing else put out but the other lines, in their order.
struct WholeDumpCase {
  const char *name;
  std::uint64_t length;
};

class WholeDump : public testing::TestWithParam<WholeDumpCase> {};

TEST_P(WholeDump, EveryByteJoinsItsHeader) {
  const std::uint64_t length = GetParam().length;
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t before = feed.other("before");
  const std::uint64_t header = feed.header(1, length);
  for (std::uint64_t at = 0; at < length; at += 16) {
    feed.dumpOf(1, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(std::min<std::uint64_t>(16, length - at)));
  }
  const std::uint64_t after = feed.message(1);
  feed.end();
  EXPECT_EQ(linesOf(sink), (std::vector<std::uint64_t>{before, header, after}));
  const Got &data = sink.of(header);
  EXPECT_EQ(data.kind, Kind::data);
  EXPECT_EQ(data.bytes, bytesOf(1, 0, length));
  EXPECT_FALSE(data.truncated);
  EXPECT_FALSE(data.ambiguous);
  EXPECT_FALSE(data.bytesCut);
  EXPECT_TRUE(data.undecided.empty());
}

constexpr WholeDumpCase kWholeDumps[] = {
    {"Empty", 0}, {"OneByte", 1}, {"OneLine", 16}, {"LineAndOne", 17}, {"ShortLast", 40}, {"Long", 4096 + 5},
};
INSTANTIATE_TEST_SUITE_P(Lengths, WholeDump, testing::ValuesIn(kWholeDumps),
                         [](const auto &info) { return std::string(info.param.name); });

// Lines that fit no open header: noHeader, and the header they did not fit
// goes on as if they had not come.
struct MisfitCase {
  const char *name;
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t count;
};

class Misfit : public testing::TestWithParam<MisfitCase> {};

TEST_P(Misfit, IsNoHeaderAndLeavesTheHeaderAsItWas) {
  const MisfitCase &c = GetParam();
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t header = feed.header(1, 20);
  feed.dumpOf(1, 0, 16);
  const std::uint64_t misfit = feed.dumpNamed(c.first, c.last, std::vector<std::uint8_t>(c.count, 0xee));
  feed.dumpOf(1, 16, 4);
  feed.end();
  const Got &data = sink.of(header);
  EXPECT_EQ(data.bytes, bytesOf(1, 0, 20));
  EXPECT_FALSE(data.truncated);
  const Got &line = sink.of(misfit);
  EXPECT_EQ(line.kind, Kind::dump);
  EXPECT_EQ(line.reason, DumpReason::noHeader);
  EXPECT_TRUE(line.headers.empty());
  EXPECT_EQ(line.first, c.first);
  EXPECT_EQ(line.bytes, std::vector<std::uint8_t>(c.count, 0xee));
}

constexpr MisfitCase kMisfits[] = {
    {"AgainAtZero", 0, 15, 16},   {"PastItsEnd", 16, 31, 16},   {"TooMany", 16, 20, 5},
    {"TooFew", 16, 18, 3},        {"LastDisagrees", 16, 20, 4}, {"AheadOfIt", 32, 35, 4},
};
INSTANTIATE_TEST_SUITE_P(Lines, Misfit, testing::ValuesIn(kMisfits),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DumpAttacher, LinesWithNoHeaderOpenGoOutAtOnce) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t line = feed.dumpOf(1, 0, 16);
  EXPECT_FALSE(feed.attacher.holding());
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.of(line).reason, DumpReason::noHeader);
  EXPECT_EQ(sink.of(line).bytes, bytesOf(1, 0, 16));
}

TEST(DumpAttacher, AWriterLoggingAgainEndsItsDump) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t header = feed.header(1, 40);
  feed.dumpOf(1, 0, 16);
  const std::uint64_t next = feed.message(1);
  EXPECT_FALSE(feed.attacher.hasOpen());
  const std::uint64_t late = feed.dumpOf(1, 16, 16);
  EXPECT_EQ(linesOf(sink), (std::vector<std::uint64_t>{header, next, late}));
  EXPECT_EQ(sink.of(header).bytes, bytesOf(1, 0, 16));
  EXPECT_TRUE(sink.of(header).truncated);
  EXPECT_EQ(sink.of(late).reason, DumpReason::noHeader);
}

// Another writer's line leaves the dump open, whatever its pid and tid
// have in common with the dumping writer's.
struct OtherWriterCase {
  const char *name;
  unsigned dumping;
  unsigned other;
};

class AnotherWriterLogging : public testing::TestWithParam<OtherWriterCase> {};

TEST_P(AnotherWriterLogging, LeavesTheDumpOpen) {
  const OtherWriterCase &c = GetParam();
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t header = feed.header(c.dumping, 20);
  feed.dumpOf(c.dumping, 0, 16);
  const std::uint64_t other = feed.message(c.other);
  EXPECT_TRUE(feed.attacher.hasOpen());
  EXPECT_TRUE(sink.records.empty());
  feed.dumpOf(c.dumping, 16, 4);
  EXPECT_EQ(linesOf(sink), (std::vector<std::uint64_t>{header, other}));
  EXPECT_EQ(sink.of(header).bytes, bytesOf(c.dumping, 0, 20));
  EXPECT_FALSE(sink.of(header).truncated);
}

constexpr OtherWriterCase kOtherWriters[] = {
    {"OtherTid", 1, 2},
    {"TidOfTheSameLengthAndLastDigit", 21, 31},
    {"TidThatEndsTheSame", 1, 11},
};
INSTANTIATE_TEST_SUITE_P(Writers, AnotherWriterLogging, testing::ValuesIn(kOtherWriters),
                         [](const auto &info) { return std::string(info.param.name); });

// Two writers dumping at once, their lines interleaved, where each line
// fits one header only.
TEST(DumpAttacher, DecidableInterleavingJoinsEachLineToItsHeader) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t a = feed.header(1, 20);
  feed.dumpOf(1, 0, 16);
  const std::uint64_t b = feed.header(2, 40);
  feed.dumpOf(2, 0, 16);
  feed.dumpOf(2, 16, 16);
  feed.dumpOf(1, 16, 4);
  const std::uint64_t nextA = feed.message(1);
  feed.dumpOf(2, 32, 8);
  const std::uint64_t nextB = feed.message(2);
  feed.end();
  EXPECT_EQ(linesOf(sink), (std::vector<std::uint64_t>{a, b, nextA, nextB}));
  EXPECT_EQ(sink.of(a).bytes, bytesOf(1, 0, 20));
  EXPECT_EQ(sink.of(b).bytes, bytesOf(2, 0, 40));
  EXPECT_FALSE(sink.of(a).ambiguous);
  EXPECT_FALSE(sink.of(b).ambiguous);
}

TEST(DumpAttacher, HiddenRecordsTakeTheirLinesButAreNotPutOut) {
  FakeSink sink;
  Feeder feed(sink);
  feed.header(1, 20, false);
  feed.dumpOf(1, 0, 16);
  const std::uint64_t other = feed.other("between");
  feed.dumpOf(1, 16, 4);
  feed.dumpOf(1, 0, 16, false);
  feed.end();
  EXPECT_EQ(linesOf(sink), (std::vector<std::uint64_t>{other}));
}

// Each limit closes an open header early, marked truncated, and its later
// lines fit nothing.
TEST(DumpAttacher, AHeaderWaitingTooLongForALineCloses) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t header = feed.header(1, 48);
  feed.dumpOf(1, 0, 16);
  for (std::uint64_t i = 0; i + 1 < DumpAttacher::kMaxWait; ++i) feed.other("filler");
  feed.dumpOf(1, 16, 16);
  EXPECT_TRUE(feed.attacher.hasOpen()) << "closed before kMaxWait lines";
  for (std::uint64_t i = 0; i < DumpAttacher::kMaxWait; ++i) feed.other("filler");
  const std::uint64_t late = feed.dumpOf(1, 32, 16);
  EXPECT_FALSE(feed.attacher.hasOpen());
  feed.end();
  EXPECT_EQ(sink.of(header).bytes, bytesOf(1, 0, 32));
  EXPECT_TRUE(sink.of(header).truncated);
  EXPECT_EQ(sink.of(late).reason, DumpReason::noHeader);
}

TEST(DumpAttacher, TooManyOpenHeadersCloseTheOldest) {
  FakeSink sink;
  Feeder feed(sink);
  // Writer w dumps w + 1 bytes: each one's single line fits its own header.
  std::vector<std::uint64_t> headers;
  for (unsigned writer = 0; writer < DumpAttacher::kMaxOpen; ++writer) headers.push_back(feed.header(writer, writer + 1));
  EXPECT_TRUE(sink.records.empty());
  feed.header(99, 100);
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].line, headers[0]);
  EXPECT_TRUE(sink.records[0].truncated);
  const std::uint64_t late = feed.dumpOf(0, 0, 1);
  feed.dumpOf(1, 0, 2);
  feed.end();
  EXPECT_EQ(sink.of(late).reason, DumpReason::noHeader);
  EXPECT_EQ(sink.of(headers[1]).bytes, bytesOf(1, 0, 2));
}

TEST(DumpAttacher, TooManyRecordsWaitingCloseTheHeader) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t header = feed.header(1, 1000000);
  std::uint32_t next = 0;
  for (std::size_t held = 0; held < DumpAttacher::kMaxHeld; ++held) {
    feed.other("x");
    // A dump line now and then keeps the header from waiting too long.
    if (held % 200 == 0) {
      feed.dumpOf(1, next, 16);
      next += 16;
    }
  }
  EXPECT_TRUE(feed.attacher.hasOpen()) << "closed at kMaxHeld records";
  EXPECT_TRUE(sink.records.empty());
  feed.other("one too many");
  EXPECT_FALSE(feed.attacher.hasOpen());
  EXPECT_FALSE(feed.attacher.holding());
  ASSERT_EQ(sink.records.size(), DumpAttacher::kMaxHeld + 2);
  EXPECT_EQ(sink.records[0].line, header);
  EXPECT_TRUE(sink.records[0].truncated);
  EXPECT_EQ(sink.records[0].bytes, bytesOf(1, 0, next));
}

// The hostile input a bound on held bytes is for: long garbage lines, a
// dump line often enough that the header never waits too long.
TEST(DumpAttacher, TooManyBytesWaitingCloseTheHeader) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t header = feed.header(1, 1000000);
  const std::string garbage(64 << 10, 'g');
  std::uint32_t next = 0;
  std::uint64_t lines = 0;
  while (feed.attacher.hasOpen()) {
    ASSERT_LT(lines, DumpAttacher::kMaxHeldBytes / garbage.size() + 2) << "held more than kMaxHeldBytes";
    feed.other(garbage);
    ++lines;
    if (lines % 250 == 0) {
      feed.dumpOf(1, next, 16);
      next += 16;
    }
  }
  EXPECT_FALSE(feed.attacher.holding());
  EXPECT_GE(lines * garbage.size(), DumpAttacher::kMaxHeldBytes) << "closed before kMaxHeldBytes";
  EXPECT_EQ(sink.of(header).bytes, bytesOf(1, 0, next));
  EXPECT_TRUE(sink.of(header).truncated);
}

TEST(DumpAttacher, ADumpKeepsAtMostKMaxKeptBytes) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t length = kMaxKeptBytes + 40;
  const std::uint64_t header = feed.header(1, length);
  for (std::uint64_t at = 0; at < length; at += 16) {
    feed.dumpOf(1, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(std::min<std::uint64_t>(16, length - at)));
  }
  EXPECT_FALSE(feed.attacher.hasOpen());
  const Got &data = sink.of(header);
  EXPECT_EQ(data.bytes, bytesOf(1, 0, kMaxKeptBytes));
  EXPECT_TRUE(data.bytesCut);
  EXPECT_FALSE(data.truncated);
}

TEST(DumpAttacher, RecordsLeaveInTheOrderOfTheirLines) {
  FakeSink sink;
  Feeder feed(sink);
  std::vector<std::uint64_t> expected;
  expected.push_back(feed.other("a"));
  expected.push_back(feed.header(1, 32));
  feed.dumpOf(1, 0, 16);
  expected.push_back(feed.other("b"));
  expected.push_back(feed.header(2, 16));
  expected.push_back(feed.dumpNamed(7, 8, {1, 2}));
  feed.dumpOf(2, 0, 16);
  expected.push_back(feed.message(3));
  EXPECT_EQ(sink.records.size(), 1u) << "a record went out before the open header";
  feed.dumpOf(1, 16, 16);
  expected.push_back(feed.other("c"));
  EXPECT_FALSE(feed.attacher.holding());
  feed.end();
  EXPECT_EQ(linesOf(sink), expected);
}

// The dump of several writers at once, a line at a time: what becomes of
// each dump line, and so what each header's record holds.
struct Event {
  char what;  // 'h' header, 'd' dump line, 'm' the writer's next message line
  unsigned writer;
  std::uint32_t first = 0;   // 'h': the length
  std::uint32_t count = 0;
  // 'd': the writers whose header it may be ("12": undecidable between
  // writers 1 and 2), or "-" for none.
  const char *fate = "";
};

struct EntangledCase {
  const char *name;
  std::vector<Event> events;
  friend void PrintTo(const EntangledCase &c, std::ostream *out) { *out << c.name; }
};

class Entangled : public testing::TestWithParam<EntangledCase> {};

TEST_P(Entangled, EachLineGoesWhereEveryAssignmentPutsIt) {
  FakeSink sink;
  Feeder feed(sink);
  std::map<unsigned, std::uint64_t> headerOf;  // writer's header line
  std::map<unsigned, std::uint64_t> lengthOf;
  struct Sent {
    std::uint64_t line;
    Event event;
  };
  std::vector<Sent> lines;
  for (const Event &event : GetParam().events) {
    switch (event.what) {
      case 'h':
        headerOf[event.writer] = feed.header(event.writer, event.first);
        lengthOf[event.writer] = event.first;
        break;
      case 'd':
        lines.push_back({feed.dumpOf(event.writer, event.first, event.count), event});
        break;
      default:
        feed.message(event.writer);
        break;
    }
  }
  feed.end();
  // Each writer's record as the fates say it must be.
  for (const auto &[writer, headerLine] : headerOf) {
    SCOPED_TRACE("writer " + std::to_string(writer));
    std::vector<std::uint8_t> bytes;
    std::vector<Got::Range> undecided;
    for (const Sent &sent : lines) {
      const std::string fate = sent.event.fate;
      if (fate.find(static_cast<char>('0' + writer)) == std::string::npos) continue;
      const std::uint64_t end = sent.event.first + sent.event.count;
      if (bytes.size() < end) bytes.resize(end);
      if (fate.size() == 1) {
        const auto mine = bytesOf(sent.event.writer, sent.event.first, sent.event.count);
        std::copy(mine.begin(), mine.end(), bytes.begin() + sent.event.first);
      } else if (!undecided.empty() && undecided.back().first == sent.event.first) {
        undecided.back().lines.push_back(sent.line);
      } else {
        undecided.push_back({sent.event.first, end - 1, {sent.line}});
      }
    }
    std::sort(undecided.begin(), undecided.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const Got &data = sink.of(headerLine);
    EXPECT_EQ(data.bytes, bytes);
    EXPECT_EQ(data.undecided, undecided);
    EXPECT_EQ(data.ambiguous, !undecided.empty());
    EXPECT_EQ(data.truncated, bytes.size() < lengthOf[writer]);
  }
  for (const Sent &sent : lines) {
    SCOPED_TRACE("line " + std::to_string(sent.line));
    const std::string fate = sent.event.fate;
    const auto got = std::find_if(sink.records.begin(), sink.records.end(),
                                  [&](const Got &record) { return record.line == sent.line; });
    if (fate.size() == 1 && fate != "-") {
      EXPECT_EQ(got, sink.records.end()) << "a line its header took was put out";
      continue;
    }
    ASSERT_NE(got, sink.records.end());
    EXPECT_EQ(got->bytes, bytesOf(sent.event.writer, sent.event.first, sent.event.count));
    if (fate == "-") {
      EXPECT_EQ(got->reason, DumpReason::noHeader);
      EXPECT_TRUE(got->headers.empty());
    } else {
      EXPECT_EQ(got->reason, DumpReason::ambiguous);
      std::vector<std::uint64_t> headers;
      for (const char writer : fate) headers.push_back(headerOf[static_cast<unsigned>(writer - '0')]);
      std::sort(headers.begin(), headers.end());
      EXPECT_EQ(got->headers, headers);
    }
  }
  std::vector<std::uint64_t> order = linesOf(sink);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

const EntangledCase kEntangled[] = {
    // Either 0000-000f line may be either header's; the rest fit one each.
    {"TwoAtZeroThenLengthsDecide",
     {{'h', 1, 31}, {'h', 2, 33}, {'d', 1, 0, 16, "12"}, {'d', 2, 0, 16, "12"},
      {'d', 1, 16, 15, "1"}, {'d', 2, 16, 16, "2"}, {'d', 2, 32, 1, "2"}}},
    // Two of three headers at 0 move on; the third line at 0 is the one
    // still open, whichever that is.
    {"ThreeAtZero",
     {{'h', 1, 16}, {'h', 2, 16}, {'h', 3, 20}, {'d', 1, 0, 16, "123"}, {'d', 2, 0, 16, "123"},
      {'d', 3, 0, 16, "123"}, {'d', 3, 16, 4, "3"}}},
    // Only the world where header 1 took the first line takes the second.
    {"AWorldThatTakesTheLineWins",
     {{'h', 1, 20}, {'h', 2, 40}, {'d', 1, 0, 16, "1"}, {'d', 1, 16, 4, "1"}, {'d', 2, 0, 16, "2"},
      {'d', 2, 16, 16, "2"}, {'d', 2, 32, 8, "2"}}},
    // Header 1 filled in one world, still at 0 in the other; once writer 1
    // logs, the line at 0 can only be header 2's in the first.
    {"AClosedHeaderLeavesOneWorld",
     {{'h', 1, 16}, {'h', 2, 48}, {'d', 1, 0, 16, "1"}, {'m', 1}, {'d', 2, 0, 16, "2"},
      {'d', 2, 16, 16, "2"}, {'d', 2, 32, 16, "2"}}},
    // Writer 1 logs with its dump short; a later line rules out the world
    // that gave it nothing.
    {"ALaterLineRulesAWorldOut",
     {{'h', 1, 32}, {'h', 2, 32}, {'d', 1, 0, 16, "1"}, {'m', 1}, {'d', 2, 0, 16, "2"}, {'d', 2, 16, 16, "2"}}},
    // A line no world expects rules none out.
    {"ALineThatFitsNothingRulesNothingOut",
     {{'h', 1, 32}, {'h', 2, 32}, {'d', 1, 0, 16, "12"}, {'d', 3, 8, 16, "-"}, {'d', 2, 0, 16, "12"},
      {'d', 1, 16, 16, "12"}, {'d', 2, 16, 16, "12"}}},
    // Equal lengths in step: undecidable from first to last.
    {"Lockstep",
     {{'h', 1, 20}, {'h', 2, 20}, {'d', 1, 0, 16, "12"}, {'d', 2, 0, 16, "12"}, {'d', 1, 16, 4, "12"},
      {'d', 2, 16, 4, "12"}, {'m', 1}, {'m', 2}}},
    // Two pairs that never share a line stay apart: the second pair's
    // doubt does not reach the first's.
    {"IndependentPairs",
     {{'h', 1, 20}, {'h', 2, 20}, {'d', 1, 0, 16, "12"}, {'d', 2, 0, 16, "12"}, {'h', 3, 40}, {'h', 4, 24},
      {'d', 3, 0, 16, "34"}, {'d', 1, 16, 4, "12"}, {'d', 4, 0, 16, "34"}, {'d', 2, 16, 4, "12"},
      {'d', 4, 16, 8, "4"}, {'d', 3, 16, 16, "3"}, {'d', 3, 32, 8, "3"}}},
    // Offsets apart decide, until the second dump catches up with the
    // first: from there on either line may be either's.
    {"ASecondDumpCatchesUp",
     {{'h', 1, 48}, {'d', 1, 0, 16, "1"}, {'h', 2, 48}, {'d', 1, 16, 16, "1"}, {'d', 2, 0, 16, "2"},
      {'d', 2, 16, 16, "2"}, {'d', 1, 32, 16, "12"}, {'d', 2, 32, 16, "12"}, {'m', 1}, {'m', 2}}},
};
INSTANTIATE_TEST_SUITE_P(Rules, Entangled, testing::ValuesIn(kEntangled),
                         [](const auto &info) { return std::string(info.param.name); });

// The example of two headers at once, byte for byte: each header's first
// sixteen bytes are one of the two lines at 0 and are left out, all else
// is in.
TEST(DumpAttacher, TwoHeadersAtZeroLeaveOutOnlyTheUndecidableBytes) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t a = feed.header(1, 31);
  const std::uint64_t b = feed.header(2, 33);
  const std::uint64_t first = feed.dumpOf(1, 0, 16);
  const std::uint64_t second = feed.dumpOf(2, 0, 16);
  feed.dumpOf(1, 16, 15);
  feed.dumpOf(2, 16, 16);
  feed.dumpOf(2, 32, 1);
  EXPECT_FALSE(feed.attacher.hasOpen());
  EXPECT_FALSE(feed.attacher.holding());
  ASSERT_EQ(linesOf(sink), (std::vector<std::uint64_t>{a, b, first, second}));
  std::vector<std::uint8_t> bytesA(16, 0);
  for (std::uint64_t i = 16; i < 31; ++i) bytesA.push_back(byteOf(1, i));
  std::vector<std::uint8_t> bytesB(16, 0);
  for (std::uint64_t i = 16; i < 33; ++i) bytesB.push_back(byteOf(2, i));
  const std::vector<Got::Range> undecided = {{0, 15, {first, second}}};
  for (const auto &[line, bytes] : {std::pair{a, bytesA}, std::pair{b, bytesB}}) {
    const Got &data = sink.of(line);
    EXPECT_EQ(data.bytes, bytes);
    EXPECT_EQ(data.undecided, undecided);
    EXPECT_TRUE(data.ambiguous);
    EXPECT_FALSE(data.truncated);
    EXPECT_FALSE(data.bytesCut);
  }
  for (const std::uint64_t line : {first, second}) {
    EXPECT_EQ(sink.of(line).reason, DumpReason::ambiguous);
    EXPECT_EQ(sink.of(line).headers, (std::vector<std::uint64_t>{a, b}));
    EXPECT_EQ(sink.of(line).first, 0u);
    EXPECT_EQ(sink.of(line).last, 15u);
  }
  EXPECT_EQ(sink.of(first).bytes, bytesOf(1, 0, 16));
  EXPECT_EQ(sink.of(second).bytes, bytesOf(2, 0, 16));
}

// More worlds than a group may hold: the lines so far are settled on the
// candidates they have, the headers are given up on, and their late lines
// are still kept from any other header. With sixteen headers at 0, k lines
// at 0 leave C(16, k) worlds (which k of them moved on).
constexpr unsigned linesPastTheWorldBound() {
  std::size_t worlds = 1;
  for (unsigned k = 1; k <= 16; ++k) {
    worlds = worlds * (16 - k + 1) / k;
    if (worlds > DumpWorlds::kMaxWorlds) return k;
  }
  return 0;
}

TEST(DumpAttacher, TooManyWorldsCloseTheEntangledHeaders) {
  static_assert(DumpAttacher::kMaxOpen == 16 && linesPastTheWorldBound() != 0);
  FakeSink sink;
  Feeder feed(sink);
  std::vector<std::uint64_t> headers;
  for (unsigned writer = 0; writer < 16; ++writer) headers.push_back(feed.header(writer, 17 + writer));
  std::vector<std::uint64_t> lines;
  for (unsigned writer = 0; writer + 1 < linesPastTheWorldBound(); ++writer) lines.push_back(feed.dumpOf(writer, 0, 16));
  EXPECT_TRUE(feed.attacher.hasOpen());
  EXPECT_TRUE(sink.records.empty());
  lines.push_back(feed.dumpOf(linesPastTheWorldBound(), 0, 16));
  EXPECT_FALSE(feed.attacher.hasOpen());
  const std::uint64_t late = feed.dumpOf(0, 16, 1);
  feed.end();
  for (const std::uint64_t line : lines) {
    EXPECT_EQ(sink.of(line).reason, DumpReason::ambiguous);
    EXPECT_EQ(sink.of(line).headers, headers);
  }
  EXPECT_EQ(sink.of(late).reason, DumpReason::noHeader);
  // The records went out before the line past the bound was taken.
  const std::vector<std::uint64_t> settled(lines.begin(), lines.end() - 1);
  for (const std::uint64_t header : headers) {
    const Got &data = sink.of(header);
    EXPECT_TRUE(data.truncated);
    EXPECT_TRUE(data.ambiguous);
    EXPECT_EQ(data.bytes, std::vector<std::uint8_t>(16, 0));
    ASSERT_EQ(data.undecided.size(), 1u);
    EXPECT_EQ(data.undecided[0].lines, settled);
  }
}

// A header given up on before its writer logs again may still get lines;
// they are never given to another header that happens to stand at the same
// offset. Writer 1's header is given up on after its first line, writer
// 2's opens, and writer 1's second line fits both.
struct GivenUpCase {
  const char *name;
  void (*giveUp)(Feeder &feed);
  friend void PrintTo(const GivenUpCase &c, std::ostream *out) { *out << c.name; }
};

class GivenUp : public testing::TestWithParam<GivenUpCase> {};

TEST_P(GivenUp, ItsLateLinesGoToNoOtherHeader) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t a = feed.header(1, 48);
  feed.dumpOf(1, 0, 16);
  GetParam().giveUp(feed);
  const std::uint64_t b = feed.header(2, 48);
  feed.dumpOf(2, 0, 16);
  const std::uint64_t late = feed.dumpOf(1, 16, 16);
  feed.dumpOf(2, 16, 16);
  feed.dumpOf(2, 32, 16);
  feed.message(2);
  feed.end();
  EXPECT_EQ(sink.of(a).bytes, bytesOf(1, 0, 16));
  EXPECT_TRUE(sink.of(a).truncated);
  const Got &data = sink.of(b);
  ASSERT_GE(data.bytes.size(), 16u);
  EXPECT_EQ(std::vector<std::uint8_t>(data.bytes.begin(), data.bytes.begin() + 16), bytesOf(2, 0, 16));
  for (const Got::Range &range : data.undecided) EXPECT_GE(range.first, 16u);
  for (std::size_t at = 16; at < data.bytes.size(); ++at) {
    const bool undecided = std::any_of(data.undecided.begin(), data.undecided.end(),
                                       [&](const Got::Range &range) { return range.first <= at && at <= range.last; });
    if (!undecided) {
      EXPECT_EQ(data.bytes[at], byteOf(2, at)) << "a wrong byte at " << at;
    }
  }
  EXPECT_EQ(sink.of(late).reason, DumpReason::ambiguous);
  EXPECT_EQ(sink.of(late).headers, (std::vector<std::uint64_t>{a, b}));
}

const GivenUpCase kGivenUp[] = {
    {"WaitedTooLong",
     [](Feeder &feed) {
       for (std::uint64_t i = 0; i <= DumpAttacher::kMaxWait; ++i) feed.other("filler");
     }},
    {"TooManyOpen",
     [](Feeder &feed) {
       // Headers of one byte each, whose lines have not come: with writer
       // 2's, one too many.
       for (unsigned writer = 10; writer + 1 < 10 + DumpAttacher::kMaxOpen; ++writer) feed.header(writer, 1);
     }},
};
INSTANTIATE_TEST_SUITE_P(Limits, GivenUp, testing::ValuesIn(kGivenUp),
                         [](const auto &info) { return std::string(info.param.name); });

// The limits apply to entangled headers too: records waiting behind a
// header whose first line is undecided make it and its partner give up.
TEST(DumpAttacher, TooManyRecordsWaitingSettleAnEntangledHeader) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t a = feed.header(1, 1000);
  const std::uint64_t b = feed.header(2, 1000);
  const std::uint64_t first = feed.dumpOf(1, 0, 16);
  for (std::size_t held = 0; held < DumpAttacher::kMaxHeld; ++held) {
    feed.other("x");
    if (held % 200 == 0) feed.message(3);
  }
  EXPECT_FALSE(feed.attacher.hasOpen());
  EXPECT_FALSE(feed.attacher.holding());
  EXPECT_EQ(sink.of(first).reason, DumpReason::ambiguous);
  EXPECT_EQ(sink.of(first).headers, (std::vector<std::uint64_t>{a, b}));
  EXPECT_TRUE(sink.of(a).truncated);
  EXPECT_TRUE(sink.of(b).truncated);
}

// Six writers each logging dumps of 1 to 400 bytes into one file, their
// lines interleaved at random as concurrent appends interleave them: each
// writer's own lines in order, header, its dump lines, its next line. A
// writer appends a run of 1 to longestRun lines before the next one is
// picked: one line at a time is the hardest case, runs are what threads
// given time slices write.
struct ConcurrentCase {
  const char *name;
  unsigned longestRun;
  friend void PrintTo(const ConcurrentCase &c, std::ostream *out) { *out << c.name; }
};

class ConcurrentWriters : public testing::TestWithParam<ConcurrentCase> {};

TEST_P(ConcurrentWriters, GetNoWrongByteAndNoFittingLineLeftWithoutHeader) {
  constexpr unsigned kWriters = 6;
  constexpr unsigned kDumpsEach = 60;
  std::mt19937_64 random(20261224);
  struct Line {
    char what;  // 'h', 'd', 'm'
    unsigned dump = 0;
    std::uint32_t first = 0, count = 0;
  };
  // The dumps, numbered across writers; dump d's bytes are writer d's.
  std::vector<std::uint64_t> lengths;
  std::vector<std::vector<Line>> script(kWriters);
  for (unsigned writer = 0; writer < kWriters; ++writer) {
    for (unsigned i = 0; i < kDumpsEach; ++i) {
      const auto dump = static_cast<unsigned>(lengths.size());
      const std::uint64_t length = std::uniform_int_distribution<std::uint64_t>(1, 400)(random);
      lengths.push_back(length);
      script[writer].push_back({'h', dump});
      for (std::uint64_t at = 0; at < length; at += 16) {
        script[writer].push_back(
            {'d', dump, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(std::min<std::uint64_t>(16, length - at))});
      }
      script[writer].push_back({'m', dump});
    }
  }
  FakeSink sink;
  Feeder feed(sink);
  std::map<std::uint64_t, unsigned> dumpOfHeader;  // by line
  std::map<std::uint64_t, Line> lineAt;
  std::vector<std::size_t> next(kWriters, 0);
  std::uint64_t totalBytes = 0;
  for (;;) {
    std::vector<unsigned> ready;
    for (unsigned writer = 0; writer < kWriters; ++writer) {
      if (next[writer] < script[writer].size()) ready.push_back(writer);
    }
    if (ready.empty()) break;
    const unsigned writer = ready[std::uniform_int_distribution<std::size_t>(0, ready.size() - 1)(random)];
    const unsigned run = std::uniform_int_distribution<unsigned>(1, GetParam().longestRun)(random);
    for (unsigned i = 0; i < run && next[writer] < script[writer].size(); ++i) {
      const Line &line = script[writer][next[writer]++];
      if (line.what == 'h') {
        dumpOfHeader[feed.header(writer, lengths[line.dump])] = line.dump;
      } else if (line.what == 'd') {
        lineAt[feed.dump(line.first, bytesOf(line.dump, line.first, line.count))] = line;
        totalBytes += line.count;
      } else {
        feed.message(writer);
      }
    }
  }
  feed.end();
  std::uint64_t attached = 0;
  std::uint64_t leftOut = 0;
  std::map<unsigned, std::uint64_t> headerOfDump;
  for (const auto &[header, dump] : dumpOfHeader) headerOfDump[dump] = header;
  for (const Got &got : sink.records) {
    if (got.kind == Kind::dump) {
      const Line &line = lineAt.at(got.line);
      ASSERT_EQ(got.reason, DumpReason::ambiguous) << "line " << got.line << " fits its header";
      EXPECT_NE(std::find(got.headers.begin(), got.headers.end(), headerOfDump.at(line.dump)), got.headers.end())
          << "line " << got.line << " left out without its own header among the candidates";
      leftOut += line.count;
      continue;
    }
    if (got.kind != Kind::data) continue;
    const unsigned dump = dumpOfHeader.at(got.line);
    SCOPED_TRACE("header at line " + std::to_string(got.line));
    EXPECT_FALSE(got.truncated);
    ASSERT_EQ(got.bytes.size(), lengths[dump]);
    std::vector<bool> undecided(got.bytes.size(), false);
    for (const Got::Range &range : got.undecided) {
      for (std::uint64_t at = range.first; at <= range.last; ++at) undecided[at] = true;
      // The line that holds the header's bytes there is a candidate.
      const bool ownLine = std::any_of(range.lines.begin(), range.lines.end(), [&](std::uint64_t candidate) {
        return lineAt.at(candidate).dump == dump && lineAt.at(candidate).first == range.first;
      });
      EXPECT_TRUE(ownLine) << "bytes " << range.first << "-" << range.last << " miss their own line";
    }
    for (std::size_t at = 0; at < got.bytes.size(); ++at) {
      if (undecided[at]) continue;
      ASSERT_EQ(got.bytes[at], byteOf(dump, at)) << "a wrong byte at " << at;
      ++attached;
    }
  }
  EXPECT_EQ(attached + leftOut, totalBytes);
  const double share = static_cast<double>(attached) / static_cast<double>(totalBytes);
  std::cout << GetParam().name << ": dump bytes attached: " << attached << " of " << totalBytes << " (" << 100.0 * share
            << "%)\n";
  RecordProperty("attachedShare", std::to_string(share));
}

constexpr ConcurrentCase kConcurrent[] = {{"LineByLine", 1}, {"InRuns", 8}};
INSTANTIATE_TEST_SUITE_P(Simulation, ConcurrentWriters, testing::ValuesIn(kConcurrent),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace errorlog::logread
