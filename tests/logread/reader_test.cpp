// logread's Reader on its own: lines in, records out, each field where a
// reader of the files looks for it, torn lines split, filters applied, and
// the problems counted that --strict fails on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logread/line_splitter.hpp"
#include "logread/reader.hpp"

namespace {

using namespace errorlog::logread;

// A record with its views copied, as a sink that keeps records must.
struct Kept {
  Kind kind;
  std::uint64_t line, offset;
  std::string file, time, module, pid, tid, text, hex, description, errorNumber, systemText, raw;
  LocalTime localTime;
  std::uint32_t code;
  std::uint64_t lengthValue;
  std::vector<std::uint8_t> bytes;
  bool truncated, cut;
};

class Keeper final : public Sink {
 public:
  void record(const Record &r) override {
    kept.push_back(Kept{r.kind,
                        r.line,
                        r.offset,
                        std::string(r.file),
                        std::string(r.time),
                        std::string(r.module),
                        std::string(r.pid),
                        std::string(r.tid),
                        std::string(r.text),
                        std::string(r.hex),
                        std::string(r.description),
                        std::string(r.errorNumber),
                        std::string(r.systemText),
                        std::string(r.raw),
                        r.isMessage() ? r.localTime() : LocalTime{},
                        r.code,
                        r.lengthValue,
                        std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.end()),
                        r.truncated,
                        r.cut});
  }
  std::vector<Kept> kept;
};

// Reads text as one input, in one piece, its offsets the file's own.
std::vector<Kept> read(const std::string &text, const Filters &filters = {}, std::uint64_t *problems = nullptr) {
  Keeper keeper;
  Reader reader(filters, "app.log", true, keeper);
  LineSplitter lines;
  lines.reset(0);
  std::size_t size = 0;
  char *room = lines.room(size);
  EXPECT_LT(text.size(), size);
  text.copy(room, text.size());
  lines.added(text.size());
  reader.lines(lines);
  SourceLine last;
  if (lines.rest(last)) reader.line(last);
  reader.closeDumps();
  if (problems != nullptr) *problems = reader.problems();
  return keeper.kept;
}

TEST(Reader, MessageLinesGiveTheirFields) {
  const auto records = read(
      "12/22/2026 18:05:09 [backup:100:101] Error Log started\n"
      "12/22/2026 18:05:10 [backup:0100:101] ERR cannot open LD 3 - (0x4030) logical drive not found\n"
      "12/22/2026 18:05:11 [a]b:c:7:8] ERR open - syserr: (-2) No such file or directory\r\n"
      "12/22/2026 18:05:12 [disk:9:9] inquiry (DATA length 2)\n"
      "0000-0001: 12 ab\n"
      "12/22/2026 18:05:13 [disk:9:9] plain text\n");
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].kind, Kind::start);
  EXPECT_EQ(records[0].text, "");
  EXPECT_EQ(records[0].file, "app.log");
  EXPECT_EQ(records[0].time, "12/22/2026 18:05:09");
  EXPECT_EQ(records[0].localTime, (LocalTime{2026, 12, 22, 18, 5, 9}));

  EXPECT_EQ(records[1].kind, Kind::err);
  EXPECT_EQ(records[1].pid, "0100");  // as written; outputs drop the zero
  EXPECT_EQ(records[1].text, "cannot open LD 3");
  EXPECT_EQ(records[1].code, 0x4030u);
  EXPECT_EQ(records[1].hex, "4030");
  EXPECT_EQ(records[1].description, "logical drive not found");
  EXPECT_EQ(records[1].offset, 55u);

  EXPECT_EQ(records[2].kind, Kind::syserr);
  EXPECT_EQ(records[2].module, "a]b:c");
  EXPECT_EQ(records[2].errorNumber, "-2");
  EXPECT_EQ(records[2].systemText, "No such file or directory");

  EXPECT_EQ(records[3].kind, Kind::data);
  EXPECT_EQ(records[3].text, "inquiry");
  EXPECT_EQ(records[3].lengthValue, 2u);
  EXPECT_EQ(records[3].bytes, (std::vector<std::uint8_t>{0x12, 0xab}));
  EXPECT_FALSE(records[3].truncated);

  EXPECT_EQ(records[4].kind, Kind::info);
  EXPECT_EQ(records[4].line, 6u);
  EXPECT_EQ(records[4].text, "plain text");
}

TEST(Reader, ProblemsAreRecordsAndCounted) {
  std::uint64_t problems = 0;
  const auto records = read(
      "not a log line\n"
      "12/22/2026 18:05:12/22/2026 18:05:10 [backup:100:100] after a torn write\n"
      "0000-0003: de ad be ef\n"
      "last line without a newline",
      {}, &problems);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].kind, Kind::unparsed);
  EXPECT_EQ(records[0].raw, "not a log line");
  EXPECT_EQ(records[1].kind, Kind::torn);
  EXPECT_EQ(records[1].raw, "12/22/2026 18:05:");
  EXPECT_EQ(records[2].kind, Kind::info);
  EXPECT_EQ(records[2].line, 2u);
  EXPECT_EQ(records[2].offset, records[1].offset + records[1].raw.size());
  EXPECT_EQ(records[3].kind, Kind::dump);
  EXPECT_EQ(records[3].bytes, (std::vector<std::uint8_t>{0xde, 0xad, 0xbe, 0xef}));
  EXPECT_EQ(records[4].kind, Kind::unparsed);
  EXPECT_EQ(records[4].raw, "last line without a newline");
  // A headerless dump line is no problem of the file's lines.
  EXPECT_EQ(problems, 3u);
}

// A write the kernel takes only in part leaves the front of a line, and the
// next line is glued onto it. Where the kernel cuts (a page for a killed
// writer or a full file system; a file-size limit, which comes in blocks
// of 512 or 1024 bytes) the glued line is the torn front and a whole line;
// elsewhere a message quoting a log line is text.
TEST(Reader, LineGluedAtACutIsTornThenWhole) {
  const std::string front = "12/22/2026 18:05:10 [fsize:7:7] ERR writer 000 line 0006 padding-pad";
  const std::string glued = "12/22/2026 18:05:11 [fsize:7:7] after the limit was raised";
  struct Case {
    const char *name;
    std::size_t cut;  // the file offset where the glued line starts
    bool torn;
  };
  const Case cases[] = {
      {"page", 4096, true},
      {"limit of 1 KiB", 1024, true},
      {"limit of three 512-byte blocks", 1536, true},
      {"no boundary: a quote", 1000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Whole lines of 100 bytes, then one shorter, so that the front starts
    // where it ends at the cut.
    std::string log;
    const std::size_t start = c.cut - front.size();
    while (start - log.size() > 200) log += "12/22/2026 18:05:09 [fill:7:7] " + std::string(68, 'f') + "\n";
    log += "12/22/2026 18:05:09 [fill:7:7] " + std::string(start - log.size() - 32, 'g') + "\n";
    ASSERT_EQ(log.size(), start);
    log += front + glued + "\n";
    const auto records = read(log);
    ASSERT_GE(records.size(), 2u);
    const Kept &last = records.back();
    EXPECT_EQ(last.kind, Kind::info);
    if (c.torn) {
      const Kept &torn = records[records.size() - 2];
      EXPECT_EQ(torn.kind, Kind::torn);
      EXPECT_EQ(torn.raw, front);
      EXPECT_EQ(last.offset, c.cut);
      EXPECT_EQ(last.text, "after the limit was raised");
    } else {
      EXPECT_EQ(last.offset, start);
      EXPECT_EQ(last.text, front.substr(32) + glued);
    }
  }
}

TEST(Reader, FiltersSelectRecords) {
  const std::string log =
      "12/22/2026 18:05:09 [backup:100:100] early\n"
      "12/22/2026 18:05:10 [disk:200:200] ERR x - (0x4030) logical drive not found\n"
      "12/22/2026 18:05:11 [disk:200:200] ERR y - (0x4031) logical drive is not available\n"
      "garbage\n";
  struct Case {
    const char *name;
    Filters filters;
    std::vector<std::uint64_t> lines;
  };
  Filters module;
  module.modules = {"disk"};
  Filters pid;
  pid.pids = {"100"};
  Filters code;
  code.codes = {0x4031};
  Filters since;
  since.since = LocalTime{2026, 12, 22, 18, 5, 10};
  Filters until;
  until.until = LocalTime{2026, 12, 22, 18, 5, 10};
  Filters kinds;
  kinds.kinds = bitOf(Kind::unparsed) | bitOf(Kind::info);
  const Case cases[] = {
      {"none", {}, {1, 2, 3, 4}}, {"module", module, {2, 3}}, {"pid", pid, {1}},        {"code", code, {3}},
      {"since", since, {2, 3}},   {"until", until, {1, 2}},   {"kinds", kinds, {1, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint64_t> lines;
    for (const Kept &record : read(log, c.filters)) lines.push_back(record.line);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(Reader, ARestartNumbersLinesFromOneAgain) {
  Keeper keeper;
  Filters filters;
  Reader reader(filters, "", false, keeper);
  SourceLine line;
  line.text = "12/22/2026 18:05:09 [a:1:1] one";
  reader.line(line);
  reader.restart();
  reader.line(line);
  ASSERT_EQ(keeper.kept.size(), 2u);
  EXPECT_EQ(keeper.kept[0].line, 1u);
  EXPECT_EQ(keeper.kept[1].line, 1u);
  EXPECT_EQ(keeper.kept[1].file, "");
}

}  // namespace
