// The tool's parse command, run as a program: a golden log of every kind
// of line, the published grammar kept in step with it, lines written by the
// library read back, and a file followed across rotation.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <regex.h>
#endif

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/json_field.hpp"
#include "support/logging.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;

const std::string kGoldenLog = ERRORLOG_TEST_DATA "/parse/every_kind.log";
const std::string kGoldenJson = ERRORLOG_TEST_DATA "/parse/every_kind.jsonl";
const std::string kGrammar = ERRORLOG_TEST_DATA "/../../share/errorlog/line-grammar.tsv";

std::string jsonText(const std::string &text) { return "\"" + text + "\""; }

TEST(ToolParse, GoldenLogOfEveryKind) {
  const ProcessResult result = tool({"parse", kGoldenLog});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, readFile(kGoldenJson));
}

TEST(ToolParse, StrictFailsOnUnparsedAndTornLines) {
  const ProcessResult result = tool({"parse", "--strict", kGoldenLog});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, readFile(kGoldenJson));
  EXPECT_EQ(tool({"parse", "--strict"}, "12/22/2026 18:05:09 [m:1:1] fine\n").exitCode, 0);
}

// Standard input, CR LF or not, and several files, each object naming its
// file; a file that cannot be read is reported and the others are read.
TEST(ToolParse, StandardInputAndSeveralFiles) {
  const std::string line = "12/22/2026 18:05:09 [m:1:2] hello";
  const std::string object =
      "\"line\":1,\"kind\":\"info\",\"time\":\"2026-12-22T18:05:09\",\"module\":\"m\",\"pid\":1,\"tid\":2,"
      "\"text\":\"hello\"}\n";
  EXPECT_EQ(tool({"parse"}, line + "\r\n").out, "{" + object);
  EXPECT_EQ(tool({"parse", "-"}, line).out, "{" + object);
  TempDir dir;
  const std::string path = dir.file("one.log");
  { std::ofstream(path, std::ios::binary) << line << "\n"; }
  const ProcessResult result = tool({"parse", path, dir.file("missing.log"), "-"}, line + "\n");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "{\"file\":" + jsonText(path) + "," + object + "{\"file\":\"-\"," + object);
  EXPECT_NE(result.err.find("cannot read"), std::string::npos) << result.err;
}

// Rotated files read as they were compressed, told by their bytes, not
// their names; a damaged one is refused after what came before the damage,
// and the files after it are read.
TEST(ToolParse, CompressedFilesReadAsTheyAre) {
  TempDir dir;
  const std::string golden = readFile(kGoldenJson);
  const std::string log = readFile(kGoldenLog);
  const char *const kFormats[] = {"gz", "xz", "zst"};
  for (const char *format : kFormats) {
    SCOPED_TRACE(format);
    std::string name = "every_kind.log.";
    name += format;
    const std::string compressed = readFile(ERRORLOG_TEST_DATA "/compressed/" + name);
    // Named as no compression would be.
    const std::string rotated = dir.file(name + ".1");
    { std::ofstream(rotated, std::ios::binary) << compressed; }
    const ProcessResult fromFile = tool({"parse", rotated});
    if (fromFile.err.find("which this build does not read") != std::string::npos) continue;
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, golden);
    const ProcessResult fromPipe = tool({"parse"}, compressed);
    EXPECT_EQ(fromPipe.exitCode, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.out, golden);

    // Cut short, then a plain log: exit 2 naming the damaged file, its
    // lines before the damage and all of the other file's.
    const std::string cut = dir.file(name + ".cut");
    { std::ofstream(cut, std::ios::binary) << compressed.substr(0, compressed.size() / 2); }
    const std::string plain = dir.file("plain.log");
    { std::ofstream(plain, std::ios::binary) << log; }
    const ProcessResult damaged = tool({"parse", cut, plain});
    EXPECT_EQ(damaged.exitCode, 2);
    // The message names the file (cut when long, as every quoted word is)
    // and the damage.
    EXPECT_EQ(damaged.err.rfind("errorlog: cannot read '", 0), 0u) << damaged.err;
    EXPECT_NE(damaged.err.find(": damaged "), std::string::npos) << damaged.err;
    const std::vector<std::string> objects = splitLines(damaged.out);
    std::size_t fromPlain = 0;
    for (const std::string &object : objects) fromPlain += field(object, "file") == jsonText(plain) ? 1 : 0;
    EXPECT_EQ(fromPlain, splitLines(golden).size());
  }
}

TEST(ToolParse, Filters) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lines;  // "line:kind" of each object printed
  };
  const Case kCases[] = {
      {{"--kind", "err"}, {"4:err", "5:err", "11:err"}},
      {{"--kind", "torn,unparsed", "--kind", "syserr"},
       {"6:syserr", "7:syserr", "8:syserr", "28:unparsed", "29:unparsed", "30:unparsed", "31:torn"}},
      {{"--code", "0x45885202"}, {"5:err"}},
      {{"--code", "16432", "--module", "win"}, {"11:err"}},
      {{"--pid", "200"}, {"14:data"}},
      {{"--module", "x"}, {"22:data", "25:info"}},
      {{"--module", "x,win"}, {"10:info", "11:err", "22:data", "25:info"}},
      {{"--module", "win", "--module", "x"}, {"10:info", "11:err", "22:data", "25:info"}},
      {{"--code", "0x45885202,16432"}, {"4:err", "5:err", "11:err"}},
      {{"--pid", "300", "--pid", "0200"}, {"10:info", "11:err", "14:data"}},
      {{"--since", "2026-12-22 18:05:10"}, {"31:info", "34:data"}},
      {{"--since", "2026-12-22T18:06:00", "--until", "2026-12-22"}, {"34:data"}},
      {{"--until", "2026-12-21"}, {}},
      {{"--kind", "dump"}, {"24:dump", "27:dump"}},
  };
  for (const Case &c : kCases) {
    std::vector<std::string> args = {"parse", kGoldenLog};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args[2] + " " + args[3]);
    const ProcessResult result = tool(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> got;
    for (const std::string &object : splitLines(result.out)) {
      if (!object.empty()) got.push_back(field(object, "line") + ":" + field(object, "kind").substr(1, field(object, "kind").size() - 2));
    }
    EXPECT_EQ(got, c.lines);
  }
}

TEST(ToolParse, BadOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case kCases[] = {
      {{"parse", "--kind", "bogus"},
       "errorlog: parse: unknown kind 'bogus' (start, info, err, syserr, data, dump, unparsed or torn) "
       "(see 'errorlog parse --help')\n"},
      {{"parse", "--since", "12/22/2026"},
       "errorlog: parse: --since: not a local time (YYYY-MM-DD[Thh:mm:ss]): '12/22/2026' (see 'errorlog parse "
       "--help')\n"},
      {{"parse", "--pid", "12a"}, "errorlog: parse: not a process id: '12a' (see 'errorlog parse --help')\n"},
      {{"parse", "--code", "0x1g"}, "errorlog: parse: not a status code: '0x1g' (see 'errorlog parse --help')\n"},
      {{"parse", "-x"}, "errorlog: parse: unknown option: '-x' (see 'errorlog parse --help')\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args[1]);
    const ProcessResult result = tool(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

#if !defined(_WIN32)
// The published expressions, compiled by regcomp: each line of the golden
// log is read by them as parse reads it, so the grammar and the parser
// cannot drift apart.
class Grammar {
 public:
  Grammar() {
    std::ifstream file(kGrammar);
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::string name = line.substr(0, line.find('\t'));
      const std::string expression = line.substr(line.rfind('\t') + 1);
      EXPECT_EQ(regcomp(&rules_[name], expression.c_str(), REG_EXTENDED), 0) << name;
    }
  }
  ~Grammar() {
    for (auto &rule : rules_) regfree(&rule.second);
  }
  Grammar(const Grammar &) = delete;
  Grammar &operator=(const Grammar &) = delete;

  bool match(const std::string &rule, const std::string &text, std::vector<std::string> &groups) {
    regmatch_t found[8];
    if (regexec(&rules_.at(rule), text.c_str(), 8, found, 0) != 0) return false;
    groups.clear();
    for (const regmatch_t &group : found) {
      groups.push_back(group.rm_so < 0 ? "" : text.substr(static_cast<std::size_t>(group.rm_so),
                                                          static_cast<std::size_t>(group.rm_eo - group.rm_so)));
    }
    return true;
  }

  // The kind the rules give a line, by the order the grammar file sets out.
  std::string kind(const std::string &line) {
    std::vector<std::string> groups, body;
    if (match("dump", line, groups)) return "dump";
    if (!match("message", line, groups)) return "none";
    const std::string text = groups[5];
    if (match("start", text, body)) return "start";
    if (match("err", text, body)) {
      const std::uint32_t code = static_cast<std::uint32_t>(std::stoul(body[2], nullptr, 16));
      std::vector<std::string> system;
      return body[3] != getErrorDescription(code) && match("syserr", text, system) ? "syserr" : "err";
    }
    if (match("syserr", text, body)) return "syserr";
    if (match("data", text, body)) return "data";
    return "info";
  }

 private:
  std::map<std::string, regex_t> rules_;
};

TEST(ToolParse, KindsAgreeWithThePublishedGrammar) {
  Grammar grammar;
  std::map<std::size_t, std::vector<std::string>> objects;  // line number: its objects
  for (const std::string &object : splitLines(readFile(kGoldenJson))) {
    if (!object.empty()) objects[std::stoul(field(object, "line"))].push_back(object);
  }
  const std::vector<std::string> lines = splitLines(readFile(kGoldenLog));
  std::size_t checked = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 == lines.size() && lines[i].empty()) break;
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i]);
    const std::vector<std::string> &of = objects[i + 1];
    std::string text = lines[i];
    std::size_t at = 0;
    // A torn line: its glued part is read by the rules on its own.
    if (!of.empty() && field(of[0], "kind") == "\"torn\"") {
      const std::string raw = field(of[0], "raw");
      text = text.substr(raw.size() - 2);
      at = 1;
      ASSERT_EQ(of.size(), 2u);
    }
    const std::string kind = grammar.kind(text);
    if (kind == "dump") {
      EXPECT_TRUE(of.empty() || field(of[0], "kind") == "\"dump\"");
    } else if (kind == "none") {
      ASSERT_EQ(of.size(), 1u);
      EXPECT_EQ(field(of[0], "kind"), "\"unparsed\"");
    } else {
      ASSERT_EQ(of.size(), at + 1);
      EXPECT_EQ(field(of[at], "kind"), jsonText(kind));
      std::vector<std::string> groups;
      ASSERT_TRUE(grammar.match("message", text, groups));
      EXPECT_EQ(field(of[at], "module"), jsonText(groups[2]));
      EXPECT_EQ(field(of[at], "pid"), groups[3]);
      EXPECT_EQ(field(of[at], "tid"), groups[4]);
    }
    ++checked;
  }
  EXPECT_EQ(checked, 35u);
}

#endif

// A file followed as it grows, moved away and made again at its path (the
// rotation the library's files get), then cut short as a copying rotation
// leaves it; and a path that cannot be followed at all.
TEST(ToolParse, FollowAcrossRotation) {
  // Each wait ends once the objects are out; the deadline only bounds a
  // follower that misses them, with room for a slow emulator.
  constexpr int kDeadlineMs = 10000;
  TestLog log(false, "app.log", 3, "follow");
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  ASSERT_EQ(logInfoMsg(log, "one"), ERRORLOG_OK);
  BackgroundProcess parse({ERRORLOG_TOOL_PATH, "parse", "-f", log.path()});
  EXPECT_EQ(splitLines(parse.waitForLines(2, kDeadlineMs)).size(), 2u);
  ASSERT_EQ(logInfoMsg(log, "two"), ERRORLOG_OK);
  EXPECT_EQ(splitLines(parse.waitForLines(3, kDeadlineMs)).size(), 3u);
  ASSERT_EQ(std::rename(log.path().c_str(), (log.path() + ".1").c_str()), 0);
  ASSERT_EQ(logInfoMsg(log, "three"), ERRORLOG_OK);
  ASSERT_EQ(logDataMsg(log, "\x01\x02", 2, "four"), ERRORLOG_OK);
  std::vector<std::string> objects = splitLines(parse.waitForLines(5, kDeadlineMs));
  std::vector<std::string> texts;
  for (const std::string &object : objects) texts.push_back(field(object, "text"));
  EXPECT_EQ(texts, (std::vector<std::string>{"", "\"one\"", "\"two\"", "\"three\"", "\"four\""}));
  ASSERT_EQ(objects.size(), 5u);
  // The new file's lines are numbered from its start.
  EXPECT_EQ(field(objects[3], "line"), "1");
  EXPECT_EQ(field(objects[4], "bytes"), "\"0102\"");

  // Emptied, then a line shorter than what was read: the file is read again
  // from its start.
  { std::ofstream emptied(log.path(), std::ios::binary | std::ios::trunc); }
  ASSERT_EQ(logInfoMsg(log, "five"), ERRORLOG_OK);
  objects = splitLines(parse.waitForLines(6, kDeadlineMs));
  ASSERT_EQ(objects.size(), 6u);
  EXPECT_EQ(field(objects[5], "text"), "\"five\"");
  EXPECT_EQ(field(objects[5], "line"), "1");

  // A path that is there but cannot be read; one not there yet is waited
  // for.
  const std::string directory = log.dir().path();
  const ProcessResult result = tool({"parse", "-f", directory});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "errorlog: cannot read '" + directory + "': " + std::strerror(EISDIR) + "\n");
}

// Lines written through every call of the library, read back by parse,
// give the fields they were written with.
TEST(ToolParse, RoundTripThroughTheLibrary) {
  TestLog log(false, "app.log", 3, "trip");
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  const std::string bytes = "0123456789abcdef0123456789abcdefXY";
  const std::string longText(300, 'x');
  ASSERT_EQ(logInfoMsg(log, "%s", "plain 100% text"), ERRORLOG_OK);
  ASSERT_EQ(logErrMsg(log, 0x4030, "cannot open LD %d", 3), ERRORLOG_OK);
  ASSERT_EQ(logErrMsg(log, 0x45885202, "rebuild start"), ERRORLOG_OK);
  setSystemError(2);
  ASSERT_EQ(logSysErrMsg(log, "open failed"), ERRORLOG_OK);
  ASSERT_EQ(logDataMsg(log, bytes.data(), static_cast<std::uint32_t>(bytes.size()), "three lines"), ERRORLOG_OK);
  ASSERT_EQ(logDataMsg(log, nullptr, 0, "no bytes"), ERRORLOG_OK);
  ASSERT_EQ(logErrMsg(log, 0x4030, "%s", longText.c_str()), ERRORLOG_OK);

  const ProcessResult result = tool({"parse", "--strict", log.path()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> objects = splitLines(result.out);
  ASSERT_EQ(objects.size(), 8u) << result.out;
  std::string systemText = systemErrorLines("", 2).front();
  if (!systemText.empty() && systemText.back() == '\r') systemText.pop_back();
  const std::vector<std::map<std::string, std::string>> expected = {
      {{"kind", "\"start\""}},
      {{"kind", "\"info\""}, {"text", "\"plain 100% text\""}},
      {{"kind", "\"err\""}, {"text", "\"cannot open LD 3\""}, {"code", "16432"}, {"hex", "\"0x4030\""},
       {"description", "\"logical drive not found\""}},
      {{"kind", "\"err\""}, {"code", "1166561794"}, {"description", "\"rebuild is already running\""},
       {"status", "2"}, {"senseKey", "5"}, {"asc", "136"}, {"ascq", "82"},
       {"fields", "\"completion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52\""}},
      {{"kind", "\"syserr\""}, {"text", "\"open failed\""}, {"errno", "2"}, {"systemText", jsonText(systemText)}},
      {{"kind", "\"data\""}, {"text", "\"three lines\""}, {"length", "34"},
       {"bytes", "\"30313233343536373839616263646566303132333435363738396162636465665859\""},
       {"truncated", ""}},
      {{"kind", "\"data\""}, {"text", "\"no bytes\""}, {"length", "0"}, {"bytes", "\"\""}},
      {{"kind", "\"err\""}, {"code", "16432"}, {"description", "\"logical drive not found\""}},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(objects[i]);
    for (const auto &[name, value] : expected[i]) EXPECT_EQ(field(objects[i], name), value) << name;
    EXPECT_EQ(field(objects[i], "module"), "\"trip\"");
    EXPECT_EQ(field(objects[i], "pid"), std::to_string(currentProcessId()));
    EXPECT_EQ(field(objects[i], "tid"), std::to_string(currentThreadId()));
  }
  // The cut text keeps its mark; the status part after it is whole.
  const std::string cut = field(objects[7], "text");
  EXPECT_GT(cut.size(), 100u);
  EXPECT_EQ(cut.substr(0, 4), "\"xxx");
  EXPECT_EQ(cut.substr(cut.size() - 4), "...\"");
}

}  // namespace
