// Tests of the dump attacher: which dump lines join which data headers, the
// limits that close a header early, and the order records leave in.
#include "logread/dump_attacher.hpp"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(DumpAttacher, AnotherWriterLoggingLeavesTheDumpOpen) {
  FakeSink sink;
  Feeder feed(sink);
  const std::uint64_t header = feed.header(1, 20);
  feed.dumpOf(1, 0, 16);
  const std::uint64_t other = feed.message(2);
  EXPECT_TRUE(feed.attacher.hasOpen());
  EXPECT_TRUE(sink.records.empty());
  feed.dumpOf(1, 16, 4);
  EXPECT_EQ(linesOf(sink), (std::vector<std::uint64_t>{header, other}));
  EXPECT_EQ(sink.of(header).bytes, bytesOf(1, 0, 20));
}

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

}  // namespace
}  // namespace errorlog::logread
