// parse --format text and csv against the JSON of the same records: each
// CSV row holds the JSON object's members, the text form's lines are the
// log's own, the golden log's forms are kept as files, and a file read in
// chunks gives what a pipe gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/capture.hpp"
#include "support/json_field.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;

const std::string kGoldenLog = ERRORLOG_TEST_DATA "/parse/every_kind.log";
const std::string kGoldenText = ERRORLOG_TEST_DATA "/parse/every_kind.txt";
const std::string kGoldenCsv = ERRORLOG_TEST_DATA "/parse/every_kind.csv";

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// ---- A log with concurrent dumps ----------------------------------------

std::string hexByte(unsigned value) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[value >> 4 & 0xF], kDigits[value & 0xF]};
}

// About size bytes of log from six writers of which several dump at once,
// so that dump lines interleave and some fit more than one open header;
// among them err lines of sense-derived codes, system errors, and lines no
// writer made whole.
std::string concurrentDumpsLog(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  struct Writer {
    std::size_t length = 0;  // of the dump it writes, 0 for none
    std::size_t next = 0;
  };
  std::vector<Writer> writers(6);
  std::string log;
  while (log.size() < size) {
    const std::size_t w = random() % writers.size();
    Writer &writer = writers[w];
    const std::string tag = "12/24/2026 10:00:0" + std::to_string(w) + " [disk:" + std::to_string(100 + w) + ":7] ";
    const unsigned roll = random() % 100;
    if (writer.length > 0 && roll < 85) {
      const std::size_t count = std::min<std::size_t>(16, writer.length - writer.next);
      char offsets[24];
      std::snprintf(offsets, sizeof offsets, "%04zx-%04zx:", writer.next, writer.next + count - 1);
      log += offsets;
      for (std::size_t i = 0; i < count; ++i) {
        log += ' ';
        log += hexByte(random() & 0xFF);
      }
      log += roll % 9 == 0 ? "\r\n" : "\n";
      writer.next += count;
      if (writer.next == writer.length) writer.length = 0;
      continue;
    }
    writer.length = 0;
    if (roll < 40) {
      // Short dumps, often of the same length, so that lines fit several.
      writer.length = roll % 3 == 0 ? 16 : 1 + random() % 70;
      writer.next = 0;
      log += tag + "inquiry, \"page\" " + std::to_string(roll) + " (DATA length " + std::to_string(writer.length) + ")\n";
    } else if (roll < 60) {
      log += tag + "ERR rebuild - (0x45885202) rebuild is already running\n";
    } else if (roll < 70) {
      log += tag + "ERR open - syserr: (2) No such file or directory\n";
    } else if (roll < 75) {
      log += "not a log line, \"quoted\"\n";
    } else if (roll < 78) {
      log += tag.substr(0, 12) + tag + "after a torn write\n";
    } else {
      log += tag + "poll " + std::to_string(random() % 1000) + ": drives online\n";
    }
  }
  return log;
}

// ---- Readers of the three forms ------------------------------------------

// The members of a one-line JSON object, each as text: a string as the
// characters it stands for (UTF-8), anything else as written.
std::map<std::string, std::string> jsonMembers(const std::string &object) {
  std::map<std::string, std::string> members;
  std::size_t at = 1;
  const auto readString = [&] { return jsonStringValue(object, at); };
  while (at < object.size() && object[at] == '"') {
    const std::string name = readString();
    ++at;  // ':'
    if (object[at] == '"') {
      members[name] = readString();
    } else {
      // A number, a flag, or a list, read to its end by its brackets.
      const std::size_t begin = at;
      for (int depth = 0; depth > 0 || (object[at] != ',' && object[at] != '}'); ++at) {
        depth += object[at] == '[' || object[at] == '{' ? 1 : object[at] == ']' || object[at] == '}' ? -1 : 0;
      }
      members[name] = object.substr(begin, at - begin);
    }
    if (object[at] == ',') ++at;
  }
  EXPECT_EQ(object.substr(at), "}") << object;
  return members;
}

std::vector<std::map<std::string, std::string>> jsonObjects(const std::string &out) {
  std::vector<std::map<std::string, std::string>> objects;
  for (const std::string &line : splitLines(out)) objects.push_back(jsonMembers(line));
  return objects;
}

// The rows of a CSV text read by RFC 4180: fields parted by commas, a
// quoted field taking anything up to its closing quote with "" for a
// quote, rows ending in CR LF. A row not ended so fails the test.
std::vector<std::vector<std::string>> csvRows(const std::string &text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '"') {
      for (++at; at < text.size(); ++at) {
        if (text[at] == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            field += '"';
            ++at;
            continue;
          }
          ++at;
          break;
        }
        field += text[at];
      }
    }
    for (; at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n'; ++at) {
      EXPECT_NE(text[at], '"') << "a quote in an unquoted field of row " << rows.size() + 1;
      field += text[at];
    }
    row.push_back(std::move(field));
    field.clear();
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    EXPECT_EQ(text.compare(at, 2, "\r\n"), 0) << "row " << rows.size() + 1 << " does not end in CR LF";
    at += 2;
    rows.push_back(std::move(row));
    row.clear();
  }
  return rows;
}

// A log line as the text form shows it: printable UTF-8 and tabs as they
// are, every other byte as \xHH.
std::string terminalSafe(const std::string &line) {
  std::string shown;
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    std::size_t length = 0;
    if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      length = 1;
    } else if (byte >= 0xC2 && byte <= 0xDF && i + 1 < line.size() && (line[i + 1] & 0xC0) == 0x80 &&
               !(byte == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0)) {
      length = 2;  // the two-byte characters, C1 controls left out; the logs here have no longer ones
    }
    if (length == 0) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
      length = 1;
    } else {
      shown.append(line, i, length);
    }
    i += length;
  }
  return shown;
}

// The dump lines of a data object's bytes, 16 a line, "??" kept.
std::vector<std::string> dumpLinesOf(const std::string &hex) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < hex.size(); at += 32) {
    const std::size_t n = std::min<std::size_t>(16, (hex.size() - at) / 2);
    char offsets[24];
    std::snprintf(offsets, sizeof offsets, "%04zx-%04zx:", at / 2, at / 2 + n - 1);
    std::string line = offsets;
    for (std::size_t i = 0; i < n; ++i) {
      line += ' ';
      line += hex.substr(at + 2 * i, 2);
    }
    lines.push_back(line);
  }
  return lines;
}

struct Log {
  const char *name;
  std::string path;
};

// The logs every agreement is checked on: the golden one, and concurrent
// dumps over several chunks of the reading.
std::vector<Log> logsToCompare(const TempDir &dir) {
  const std::string concurrent = dir.file("concurrent.log");
  writeFile(concurrent, concurrentDumpsLog(2 << 20, 5));
  return {{"every kind", kGoldenLog}, {"concurrent dumps", concurrent}};
}

// ---- The tests -----------------------------------------------------------

TEST(ToolParseFormats, GoldenFilesOfEveryKind) {
  const std::pair<const char *, std::string> kForms[] = {{"text", kGoldenText}, {"csv", kGoldenCsv}};
  for (const auto &[format, golden] : kForms) {
    SCOPED_TRACE(format);
    const ProcessResult result = tool({"parse", "--format", format, kGoldenLog});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, readFile(golden));
  }
  // The default, and json named, are the JSON Lines as they were.
  EXPECT_EQ(tool({"parse", "--format", "json", kGoldenLog}).out, tool({"parse", kGoldenLog}).out);
}

TEST(ToolParseFormats, CsvRowsHoldTheJsonMembers) {
  TempDir dir;
  for (const Log &log : logsToCompare(dir)) {
    SCOPED_TRACE(log.name);
    const auto objects = jsonObjects(tool({"parse", log.path}).out);
    const ProcessResult csv = tool({"parse", "--format", "csv", log.path});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const auto rows = csvRows(csv.out);
    ASSERT_EQ(rows.size(), objects.size() + 1);
    const std::vector<std::string> &header = rows[0];
    for (std::size_t i = 0; i < objects.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i + 1) + ", line " + objects[i].at("line"));
      const std::vector<std::string> &row = rows[i + 1];
      ASSERT_EQ(row.size(), header.size());
      std::map<std::string, std::string> fields;
      for (std::size_t c = 0; c < header.size(); ++c) {
        if (!row[c].empty()) fields[header[c]] = row[c];
      }
      // Every member a column; an empty member and a missing one alike.
      std::map<std::string, std::string> members;
      for (const auto &[name, value] : objects[i]) {
        EXPECT_NE(std::find(header.begin(), header.end(), name), header.end()) << "no column " << name;
        if (!value.empty()) members[name] = value;
      }
      EXPECT_EQ(fields, members);
    }
  }
}

TEST(ToolParseFormats, TextLinesAreTheLogsLines) {
  TempDir dir;
  for (const Log &log : logsToCompare(dir)) {
    SCOPED_TRACE(log.name);
    const std::vector<std::string> logLines = splitLines(readFile(log.path));
    // The log's dump lines by their text, each at its line numbers, so
    // that a rebuilt line can be found among those after its header.
    std::map<std::string, std::set<std::uint64_t>> dumpLines;
    for (std::size_t i = 0; i < logLines.size(); ++i) dumpLines[logLines[i]].insert(i + 1);
    const auto objects = jsonObjects(tool({"parse", log.path}).out);
    const ProcessResult text = tool({"parse", "--format", "text", log.path});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> lines = splitLines(text.out);
    std::size_t at = 0;
    std::string torn;  // the front a torn line left, glued onto the next line
    const auto next = [&] { return at < lines.size() ? lines[at++] : std::string("(no more lines)"); };
    const auto note = [&](const std::string &head) {
      return at < lines.size() && lines[at].compare(0, head.size(), head) == 0 ? lines[at++] : std::string();
    };
    for (const auto &object : objects) {
      const std::string &kind = object.at("kind");
      const std::uint64_t number = std::stoull(object.at("line"));
      SCOPED_TRACE("line " + std::to_string(number) + ", " + kind);
      const std::string logLine = terminalSafe(logLines.at(number - 1));
      if (kind == "torn") {
        EXPECT_EQ(next(), "[torn] " + terminalSafe(object.at("raw")));
        torn = terminalSafe(object.at("raw"));
        continue;
      }
      if (kind == "unparsed") {
        EXPECT_EQ(next(), "[unparsed] " + logLine);
        continue;
      }
      if (kind == "dump") {
        std::string mark = object.at("reason") == "ambiguous" ? "[dump, ambiguous: headers " : "[dump, no header";
        if (object.count("headers") != 0) {
          // The list's numbers, "[22,23]" as "22, 23".
          const std::string &headers = object.at("headers");
          for (std::size_t i = 1; i + 1 < headers.size(); ++i) mark += headers[i] == ',' ? std::string(", ") : std::string(1, headers[i]);
        }
        EXPECT_EQ(next(), mark + "] " + logLine);
        continue;
      }
      EXPECT_EQ(torn + next(), logLine);
      torn.clear();
      if (kind == "err") {
        note("  description: ");
        const std::string sense = note("  sense: ");
        EXPECT_EQ(sense.empty(), object.count("fields") == 0) << sense;
        if (!sense.empty()) {
          EXPECT_EQ(sense.substr(sense.find(" fields=") + 8), object.at("fields"));
        }
      }
      if (kind != "data") continue;
      for (const std::string &rebuilt : dumpLinesOf(object.at("bytes"))) {
        const std::string line = next();
        EXPECT_EQ(line, rebuilt);
        if (line.find("??") != std::string::npos) continue;
        // The log's own line, after the header, not given to another.
        std::set<std::uint64_t> &places = dumpLines[line];
        const auto place = places.upper_bound(number);
        EXPECT_NE(place, places.end()) << line << " is no line of the log after its header";
        if (place != places.end()) places.erase(place);
      }
      const std::string flags = note("  flags: ");
      EXPECT_EQ(flags.find("truncated") != std::string::npos, object.count("truncated") != 0) << flags;
      EXPECT_EQ(flags.find("ambiguous") != std::string::npos, object.count("ambiguous") != 0) << flags;
      EXPECT_EQ(flags.find("bytes cut") != std::string::npos, object.count("bytesCut") != 0) << flags;
      std::size_t ranges = 0;
      while (!note("  undecided: ").empty()) ++ranges;
      const std::string undecided = object.count("undecided") ? object.at("undecided") : "";
      std::size_t listed = 0;
      for (std::size_t from = 0; (from = undecided.find("\"first\"", from)) != std::string::npos; ++from) ++listed;
      EXPECT_EQ(ranges, listed) << undecided;
    }
    EXPECT_EQ(at, lines.size()) << "left over: " << (at < lines.size() ? lines[at] : "");
  }
}

TEST(ToolParseFormats, FileInChunksAndPipeGiveTheSameBytes) {
  TempDir dir;
  const std::string path = dir.file("concurrent.log");
  const std::string log = concurrentDumpsLog(3 << 20, 9);
  writeFile(path, log);
  for (const char *format : {"json", "text", "csv"}) {
    for (const std::vector<std::string> &filters : {std::vector<std::string>{}, {"--kind", "data,dump,torn"}}) {
      SCOPED_TRACE(std::string(format) + (filters.empty() ? "" : ", filtered"));
      std::vector<std::string> piped = {"parse", "--format", format};
      piped.insert(piped.end(), filters.begin(), filters.end());
      std::vector<std::string> chunked = piped;
      chunked.push_back(path);
      const ProcessResult fromFile = tool(chunked);
      const ProcessResult fromPipe = tool(piped, log);
      EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
      EXPECT_EQ(fromPipe.exitCode, 0) << fromPipe.err;
      EXPECT_GT(fromPipe.out.size(), std::size_t{1} << 20);
      // Compared by where they part, not as two texts of megabytes.
      std::size_t same = 0;
      while (same < fromFile.out.size() && same < fromPipe.out.size() && fromFile.out[same] == fromPipe.out[same]) ++same;
      EXPECT_EQ(same, fromPipe.out.size()) << "from a pipe: " << fromPipe.out.substr(same > 200 ? same - 200 : 0, 400)
                                           << "\nin chunks: " << fromFile.out.substr(same > 200 ? same - 200 : 0, 400);
      EXPECT_EQ(fromFile.out.size(), fromPipe.out.size());
    }
  }
}

// With several files every text line names its file in front, and CSV has
// one header row and the file in its first column.
TEST(ToolParseFormats, SeveralFilesNamed) {
  TempDir dir;
  const std::string first = dir.file("first.log");
  const std::string log = readFile(kGoldenLog);
  writeFile(first, log);
  const ProcessResult text = tool({"parse", "--format", "text", first, "-"}, log);
  EXPECT_EQ(text.exitCode, 0) << text.err;
  std::string expected;
  for (const std::string &line : splitLines(readFile(kGoldenText))) expected += first + ": " + line + "\n";
  for (const std::string &line : splitLines(readFile(kGoldenText))) expected += "-: " + line + "\n";
  EXPECT_EQ(text.out, expected);

  const ProcessResult csv = tool({"parse", "--format", "csv", first, "-"}, log);
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  const auto rows = csvRows(csv.out);
  const auto golden = csvRows(readFile(kGoldenCsv));
  ASSERT_EQ(rows.size(), 2 * golden.size() - 1);
  EXPECT_EQ(rows[0], golden[0]);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> row = golden[(i - 1) % (golden.size() - 1) + 1];
    row[0] = i < golden.size() ? first : "-";
    EXPECT_EQ(rows[i], row) << "row " << i;
  }
}

TEST(ToolParseFormats, UnknownFormatIsAUsageError) {
  for (const char *format : {"xml", "", "JSON", "text,csv"}) {
    SCOPED_TRACE(format);
    const ProcessResult result = tool({"parse", "--format", format, kGoldenLog});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("unknown format"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("see 'errorlog parse --help'"), std::string::npos) << result.err;
  }
}

}  // namespace
