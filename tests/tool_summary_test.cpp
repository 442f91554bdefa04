// The tool's summary command, run as a program: its counts checked against
// parse's records of the same files, with and without filters; its JSON
// read back; its table within 80 columns; its page free of the log's markup.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/json_field.hpp"
#include "support/logging.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;

const std::string kGoldenLog = ERRORLOG_TEST_DATA "/parse/every_kind.log";

// A JSON value read back from the tool's output: enough of JSON for one
// document of objects, arrays, strings, numbers and booleans.
struct Json {
  enum class Type { null, boolean, number, string, array, object } type = Type::null;
  std::string text;  // a string's value, or a number or boolean as written
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json &operator[](const std::string &name) const {
    static const Json kMissing;
    const auto found = members.find(name);
    return found == members.end() ? kMissing : found->second;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string &text) : text_(text) {}

  Json document() {
    Json value = read();
    skipSpace();
    if (at_ != text_.size()) fail();
    return value;
  }

 private:
  void fail() { throw std::runtime_error("bad JSON at " + std::to_string(at_)); }
  void skipSpace() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  char next() {
    skipSpace();
    if (at_ >= text_.size()) fail();
    return text_[at_];
  }
  void expect(char c) {
    if (next() != c) fail();
    ++at_;
  }
  std::string string() {
    expect('"');
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c == '\\') {
        c = text_[at_++];
        if (c == 'u') {
          const unsigned point = static_cast<unsigned>(std::stoul(text_.substr(at_, 4), nullptr, 16));
          at_ += 4;
          // The tool writes \u00XX for bytes that are not UTF-8 and for
          // control bytes; that is all a test needs back.
          out += static_cast<char>(point & 0xFF);
          continue;
        }
        c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
      }
      out += c;
    }
    expect('"');
    return out;
  }
  Json read() {
    Json value;
    const char c = next();
    if (c == '{') {
      value.type = Json::Type::object;
      ++at_;
      if (next() == '}') {
        ++at_;
        return value;
      }
      for (;;) {
        const std::string name = string();
        expect(':');
        value.members[name] = read();
        if (next() == '}') break;
        expect(',');
      }
      ++at_;
    } else if (c == '[') {
      value.type = Json::Type::array;
      ++at_;
      if (next() == ']') {
        ++at_;
        return value;
      }
      for (;;) {
        value.items.push_back(read());
        if (next() == ']') break;
        expect(',');
      }
      ++at_;
    } else if (c == '"') {
      value.type = Json::Type::string;
      value.text = string();
    } else {
      const std::size_t end = text_.find_first_of(",]}", at_);
      value.text = text_.substr(at_, end - at_);
      at_ = end;
      value.type = value.text == "true" || value.text == "false" ? Json::Type::boolean : Json::Type::number;
    }
    return value;
  }

  const std::string &text_;
  std::size_t at_ = 0;
};

Json summaryJson(const std::vector<std::string> &args) {
  std::vector<std::string> command = {"summary", "--json"};
  command.insert(command.end(), args.begin(), args.end());
  const ProcessResult result = tool(command);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // One document, on one line.
  EXPECT_EQ(splitLines(result.out).size(), 1u) << result.out;
  return JsonReader(result.out).document();
}

std::string unquoted(const std::string &value) {
  return value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2) : value;
}

// What the summary should say of one code or errno, made from parse's
// records of the same files.
struct Expected {
  std::uint64_t count = 0;
  std::string first, last;
  std::set<std::string> modules, pids;
};

struct ExpectedSummary {
  std::map<std::string, Expected> codes;     // by hex
  std::map<std::string, Expected> errnos;    // by errno as parse writes it
  std::map<std::string, std::uint64_t> kinds;
};

ExpectedSummary fromParse(const std::vector<std::string> &args) {
  std::vector<std::string> command = {"parse"};
  command.insert(command.end(), args.begin(), args.end());
  const ProcessResult result = tool(command);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ExpectedSummary expected;
  for (const std::string &object : splitLines(result.out)) {
    if (object.empty()) continue;
    const std::string kind = unquoted(field(object, "kind"));
    ++expected.kinds[kind];
    Expected *entry = nullptr;
    if (kind == "err") entry = &expected.codes[unquoted(field(object, "hex"))];
    if (kind == "syserr") entry = &expected.errnos[field(object, "errno")];
    if (entry == nullptr) continue;
    ++entry->count;
    const std::string time = unquoted(field(object, "time"));
    if (entry->first.empty() || time < entry->first) entry->first = time;
    if (entry->last.empty() || time > entry->last) entry->last = time;
    entry->modules.insert(unquoted(field(object, "module")));
    entry->pids.insert(field(object, "pid"));
  }
  return expected;
}

std::set<std::string> valuesOf(const Json &list) {
  std::set<std::string> values;
  for (const Json &item : list.items) values.insert(item.text);
  return values;
}

void expectSame(const Expected &expected, const Json &got) {
  EXPECT_EQ(got["count"].text, std::to_string(expected.count));
  EXPECT_EQ(got["first"].text, expected.first);
  EXPECT_EQ(got["last"].text, expected.last);
  EXPECT_EQ(valuesOf(got["modules"]), expected.modules);
  EXPECT_EQ(valuesOf(got["pids"]), expected.pids);
}

// Summary and parse over the same files and filters agree on every code and
// errno and every kind's count.
void expectAgreesWithParse(const std::vector<std::string> &args) {
  const ExpectedSummary expected = fromParse(args);
  const Json summary = summaryJson(args);
  std::map<std::string, const Json *> codes, errnos;
  for (const Json &code : summary["codes"].items) codes[code["hex"].text] = &code;
  for (const Json &error : summary["systemErrors"].items) errnos[error["errno"].text] = &error;
  ASSERT_EQ(codes.size(), expected.codes.size());
  ASSERT_EQ(errnos.size(), expected.errnos.size());
  for (const auto &[hex, entry] : expected.codes) {
    SCOPED_TRACE(hex);
    ASSERT_EQ(codes.count(hex), 1u);
    expectSame(entry, *codes[hex]);
    // The library's description, as describe gives it.
    const ProcessResult describe = tool({"describe", "--json", hex});
    EXPECT_EQ(unquoted(field(describe.out, "description")), (*codes[hex])["description"].text);
    EXPECT_EQ(unquoted(field(describe.out, "fields")), (*codes[hex])["fields"].text);
  }
  for (const auto &[number, entry] : expected.errnos) {
    SCOPED_TRACE("errno " + number);
    ASSERT_EQ(errnos.count(number), 1u);
    expectSame(entry, *errnos[number]);
  }
  std::uint64_t records = 0;
  for (const auto &[kind, value] : summary["kinds"].members) {
    const auto found = expected.kinds.find(kind);
    EXPECT_EQ(value.text, std::to_string(found == expected.kinds.end() ? 0 : found->second)) << kind;
    records += std::stoull(value.text);
  }
  EXPECT_EQ(summary["records"].text, std::to_string(records));
}

// A log of several modules and processes written through the library: err
// lines of plain and sense-derived codes, system errors and data.
class SummaryOfLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    written_ = dir_.file("written.log");
    const char *const kModules[] = {"backup", "disk", "ctrl"};
    for (const char *module : kModules) {
      ErrorHandlerOptions o = options(false, written_.c_str(), 3, module);
      ScopedHandle handle;
      ASSERT_EQ(createErrorHandler(&handle, &o), ERRORLOG_OK);
      for (int i = 0; i < 5; ++i) {
        logErrMsg(handle, 0x4030, "open LD %d", i);
        if (module[0] != 'd') logErrMsg(handle, 0x45885202, "rebuild %d", i);
      }
      setSystemError(13);
      logSysErrMsg(handle, "open /dev/sg%d", 1);
      const unsigned char bytes[20] = {0x70};
      logDataMsg(handle, bytes, sizeof bytes, "sense");
      logInfoMsg(handle, "done");
    }
  }

  TempDir dir_;
  std::string written_;
};

TEST_F(SummaryOfLogs, AgreesWithParse) {
  const std::vector<std::vector<std::string>> kCases = {
      {kGoldenLog},
      {written_},
      {kGoldenLog, written_},
      {"--module", "backup,win", kGoldenLog, written_},
      {"--code", "0x4030", written_, kGoldenLog},
      {"--kind", "err,torn", kGoldenLog},
      {"--pid", "100", "--since", "2026-12-22T18:05:10", kGoldenLog},
  };
  for (const std::vector<std::string> &args : kCases) {
    std::string trace;
    for (const std::string &arg : args) trace += arg + " ";
    SCOPED_TRACE(trace);
    expectAgreesWithParse(args);
  }
}

TEST_F(SummaryOfLogs, ProblemsHostAndCompressedFiles) {
  const Json golden = summaryJson({"--host", "db1", kGoldenLog});
  const Json &problems = golden["problems"];
  // every_kind.log's unparsed lines, its torn one, its two dump lines no
  // header took and its data records cut short or ambiguous.
  EXPECT_EQ(problems["unparsed"].text, "3");
  EXPECT_EQ(problems["torn"].text, "1");
  EXPECT_EQ(problems["dumpNoHeader"].text, "1");
  EXPECT_EQ(problems["dumpAmbiguous"].text, "1");
  EXPECT_EQ(problems["truncated"].text, "4");
  EXPECT_EQ(problems["ambiguous"].text, "2");
  EXPECT_EQ(golden["host"].text, "db1");
  for (const Json &code : golden["codes"].items) EXPECT_EQ(valuesOf(code["hosts"]), std::set<std::string>{"db1"});
  // A rotated file read as the log it holds.
  const std::string compressed = dir_.file("every_kind.log.1");
  { std::ofstream(compressed, std::ios::binary) << readFile(ERRORLOG_TEST_DATA "/compressed/every_kind.log.gz"); }
  const ProcessResult fromGzip = tool({"summary", "--json", compressed});
  if (fromGzip.err.find("which this build does not read") == std::string::npos) {
    EXPECT_EQ(fromGzip.exitCode, 0) << fromGzip.err;
    EXPECT_EQ(JsonReader(fromGzip.out).document()["codes"].items.size(), golden["codes"].items.size());
  }
}

// A file that cannot be read is reported; the others are summarised.
TEST_F(SummaryOfLogs, UnreadableFileIsReportedAndTheOthersRead) {
  const ProcessResult result = tool({"summary", "--json", dir_.file("missing.log"), written_});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("cannot read"), std::string::npos) << result.err;
  EXPECT_EQ(JsonReader(result.out).document()["kinds"]["err"].text, "25");
}

// Several files summed up as the one log their lines make one after the
// other: files are read at once, each into a summary of its own. Their
// modules and processes overlap and run past the 16 values a list keeps,
// and their times spread wider file by file.
TEST(ToolSummary, FilesSumUpAsOneLog) {
  TempDir dir;
  std::vector<std::string> files;
  std::string joined;
  const int kModules[][2] = {{0, 10}, {5, 20}, {0, 4}, {20, 30}, {3, 9}};
  for (std::size_t f = 0; f < std::size(kModules); ++f) {
    const std::string path = dir.file(std::to_string(f) + ".log");
    for (int m = kModules[f][0]; m < kModules[f][1]; ++m) {
      std::string module = "m";
      module += std::to_string(m);
      ErrorHandlerOptions o = options(false, path.c_str(), 3, module.c_str());
      ScopedHandle handle;
      ASSERT_EQ(createErrorHandler(&handle, &o), ERRORLOG_OK);
      logErrMsg(handle, 0x4030, "open LD %d", m);
      if (m % 3 == 0) logErrMsg(handle, 0x45885202, "rebuild %d", m);
      setSystemError(m % 2 == 0 ? 13 : 2);
      logSysErrMsg(handle, "open /dev/sg%d", m);
    }
    files.push_back(path);
    joined += readFile(path);
  }
  // The lines' times are the writers' clock; the files' own differ only in
  // their order, which the single log keeps.
  const auto withoutFiles = [](std::string json) {
    const std::size_t from = json.find("\"files\":[");
    const std::size_t to = json.find("],", from);
    if (from != std::string::npos && to != std::string::npos) json.erase(from, to + 2 - from);
    return json;
  };
  std::vector<std::string> args = {"summary", "--json"};
  args.insert(args.end(), files.begin(), files.end());
  const ProcessResult apart = tool(args);
  ASSERT_EQ(apart.exitCode, 0) << apart.err;
  const ProcessResult together = tool({"summary", "--json"}, joined);
  ASSERT_EQ(together.exitCode, 0) << together.err;
  EXPECT_EQ(withoutFiles(apart.out), withoutFiles(together.out));
  EXPECT_NE(apart.out.find("\"moreModules\":"), std::string::npos);
}

// Past 16 values a list counts the rest: 20 modules of one code.
TEST(ToolSummary, ListsAreBounded) {
  std::string log;
  for (int i = 0; i < 20; ++i) {
    log += "12/22/2026 18:05:09 [m" + std::to_string(i) + ":" + std::to_string(100 + i) +
           ":1] ERR x - (0x4030) logical drive not found\n";
  }
  const ProcessResult result = tool({"summary", "--json"}, log);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const Json code = JsonReader(result.out).document()["codes"].items.at(0);
  EXPECT_EQ(code["modules"].items.size(), 16u);
  EXPECT_EQ(code["moreModules"].text, "4");
  EXPECT_EQ(code["pids"].items.size(), 16u);
  EXPECT_EQ(code["morePids"].text, "4");
  EXPECT_EQ(code["count"].text, "20");
}

// Every line of the table within 80 columns, however long the log's texts;
// codes most lines first; control bytes never reach the terminal.
TEST(ToolSummary, TableFitsEightyColumns) {
  std::string log;
  const std::string longText(300, 'w');
  for (int i = 0; i < 30; ++i) {
    log += "12/22/2026 18:05:09 [mod\x1b[31m" + std::to_string(i) + ":" + std::string(12, '9') +
           ":1] ERR x - syserr: (" + std::string(30, '7') + ") " + longText + "\n";
  }
  log += "01/02/2025 00:00:00 [a:1:1] ERR x - (0x4030) logical drive not found\n";
  log += "01/02/2025 00:00:00 [a:1:1] ERR x - (0x45885202) rebuild is already running\n";
  log += "01/02/2025 00:00:01 [a:1:1] ERR y - (0x45885202) rebuild is already running\n";
  for (const std::string &input : {log, readFile(kGoldenLog)}) {
    const ProcessResult result = tool({"summary", "--host", std::string(100, 'h')}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    for (const std::string &line : splitLines(result.out)) {
      std::size_t columns = 0;
      for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
      EXPECT_LE(columns, 80u) << line;
    }
  }
  const std::string table = tool({"summary"}, log).out;
  EXPECT_LT(table.find("0x45885202"), table.find("0x4030")) << table;
}

// The page shows the log's texts as text: no markup of theirs gets in.
TEST(ToolSummary, PageEscapesTheLog) {
  TempDir dir;
  const std::string page = dir.file("page.html");
  const std::string log =
      "12/22/2026 18:05:09 [<b>x:1:1] ERR a - syserr: (2) <script>alert(1)</script>\n"
      "12/22/2026 18:05:09 [m&\"':1:1] ERR b - (0x4030) logical drive not found\n";
  const ProcessResult result = tool({"summary", "--html", page, "--host", "<img src=x>"}, log);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string html = readFile(page);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("m&amp;&quot;&#39;"), std::string::npos);
  EXPECT_NE(html.find("0x4030"), std::string::npos);
}

TEST(ToolSummary, BadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case kCases[] = {
      {{"summary", "--bogus"}, "errorlog: summary: unknown option: '--bogus' (see 'errorlog summary --help')\n"},
      {{"summary", "--html"}, "errorlog: summary: option needs a value: '--html' (see 'errorlog summary --help')\n"},
      {{"summary", "--kind", "bogus"},
       "errorlog: summary: unknown kind 'bogus' (start, info, err, syserr, data, dump, unparsed or torn) "
       "(see 'errorlog summary --help')\n"},
      {{"summary", "--until", "2026-02-30"},
       "errorlog: summary: --until: no such date or time of day: '2026-02-30' (see 'errorlog summary --help')\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args[1]);
    const ProcessResult result = tool(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
