// A support engineer's bundle read by parse and summary, the bundle written
// by the library itself: three hosts whose writer processes log at once
// (threads and processes dumping data between each other's lines), each
// host's log rotated twice, the older rotations compressed by gzip, one of
// them damaged; a rotation with CR LF line ends; a line whose clock went
// back. Every record is checked against the line it came from, the merge's
// order against the files, summary against parse, and the three output
// forms against each other; bad files are named and passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/bundle_lines.hpp"
#include "support/capture.hpp"
#include "support/json_field.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;
namespace fs = std::filesystem;

// ---- Reading the tool's output ---------------------------------------------

// One JSON object's members: strings as the characters they stand for,
// numbers, flags, lists and objects as written.
using Members = std::map<std::string, std::string>;

// The end of the JSON value that starts at text[at]: past its closing
// quote or bracket, or at the comma or bracket after a number or flag.
std::size_t valueEnd(const std::string &text, std::size_t at) {
  int depth = 0;
  bool inString = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (c == '\\') ++at;
      else if (c == '"') inString = false;
      if (!inString && depth == 0) return at + 1;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') ++depth;
    else if (c == ']' || c == '}') {
      if (depth == 0) return at;
      if (--depth == 0) return at + 1;
    } else if (c == ',' && depth == 0) return at;
  }
  return at;
}

// A JSON string's characters: its quotes and escapes taken off.
std::string decoded(const std::string &quoted) {
  std::size_t at = 0;
  return jsonStringValue(quoted, at);
}

Members membersOf(const std::string &object) {
  Members members;
  std::size_t at = 1;
  while (at < object.size() && object[at] == '"') {
    const std::size_t nameEnd = valueEnd(object, at);
    const std::string name = decoded(object.substr(at, nameEnd - at));
    at = nameEnd + 1;  // past ':'
    const std::size_t end = valueEnd(object, at);
    const std::string value = object.substr(at, end - at);
    members[name] = !value.empty() && value.front() == '"' ? decoded(value) : value;
    at = end < object.size() && object[end] == ',' ? end + 1 : end;
  }
  EXPECT_EQ(object.substr(at), "}") << object;
  return members;
}

// The items of a JSON list as written.
std::vector<std::string> itemsOf(const std::string &list) {
  std::vector<std::string> items;
  for (std::size_t at = 1; at < list.size() && list[at] != ']';) {
    const std::size_t end = valueEnd(list, at);
    items.push_back(list.substr(at, end - at));
    at = end < list.size() && list[end] == ',' ? end + 1 : end;
  }
  return items;
}

// The records that fail one check, reported once: how many, and the first
// few, rather than a failure a record.
void expectNone(const std::vector<std::string> &failed, const char *check) {
  std::string shown;
  for (std::size_t i = 0; i < failed.size() && i < 5; ++i) shown += "\n  " + failed[i];
  EXPECT_TRUE(failed.empty()) << failed.size() << " records " << check << ", such as:" << shown;
}

// Where two outputs of many lines part: the first line they differ in.
std::string firstDifference(const std::string &got, const std::string &wanted) {
  const std::vector<std::string> a = splitLines(got);
  const std::vector<std::string> b = splitLines(wanted);
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  const auto lineOr = [](const std::vector<std::string> &lines, std::size_t at) {
    return at < lines.size() ? lines[at].substr(0, 300) : std::string("(no more lines)");
  };
  return "line " + std::to_string(n + 1) + " is\n  " + lineOr(a, n) + "\nnot\n  " + lineOr(b, n);
}

// A member that every record should have, empty (failing the comparison
// it is in) where one lacks it.
std::string valueOf(const Members &record, const std::string &name) {
  const auto found = record.find(name);
  return found == record.end() ? std::string() : found->second;
}

// A record in a failure's message: its file, line and kind.
std::string describe(const Members &record) {
  return valueOf(record, "file") + ":" + valueOf(record, "line") + " " + valueOf(record, "kind") + " (host '" +
         valueOf(record, "host") + "')";
}

std::vector<Members> recordsOf(const std::string &out) {
  std::vector<Members> records;
  for (const std::string &line : splitLines(out)) {
    if (!line.empty()) records.push_back(membersOf(line));
  }
  return records;
}

// CSV rows by RFC 4180: a quoted field takes anything up to its closing
// quote, "" standing for a quote; rows end in CR LF.
std::vector<std::vector<std::string>> csvRows(const std::string &text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '"') {
      for (++at; at < text.size(); ++at) {
        if (text[at] != '"') {
          field += text[at];
        } else if (text.compare(at, 2, "\"\"") == 0) {
          field += '"';
          ++at;
        } else {
          ++at;
          break;
        }
      }
    }
    for (; at < text.size() && text[at] != ',' && text[at] != '\r'; ++at) field += text[at];
    rows.back().push_back(std::move(field));
    field.clear();
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    EXPECT_EQ(text.compare(at, 2, "\r\n"), 0) << "row " << rows.size() << " does not end in CR LF";
    at += 2;
    if (at < text.size()) rows.emplace_back();
  }
  return rows;
}

// ---- What the files hold ---------------------------------------------------

// The head a message line starts with, put back from its record: the time
// as the library writes it ("MM/DD/YYYY hh:mm:ss" from ISO) and the tag.
std::string headOf(const Members &record) {
  const std::string &iso = record.at("time");
  return iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4) + " " + iso.substr(11) + " [" +
         record.at("module") + ":" + record.at("pid") + ":" + record.at("tid") + "] ";
}

// The whole line a record of a message line was read from, as the library
// wrote it.
std::string lineOf(const Members &record) {
  const std::string &kind = record.at("kind");
  const std::string head = headOf(record);
  if (kind == "start") return head + "Error Log started";
  if (kind == "info") return head + record.at("text");
  if (kind == "err") return head + "ERR " + record.at("text") + " - (" + record.at("hex") + ") " + record.at("description");
  if (kind == "syserr") {
    return head + "ERR " + record.at("text") + " - syserr: (" + record.at("errno") + ") " + record.at("systemText");
  }
  if (kind == "data") return head + record.at("text") + " (DATA length " + record.at("length") + ")";
  return "(a record of kind " + kind + " is no message line)";
}

std::string offsetsOf(unsigned long first, unsigned long last) {
  char text[40];
  std::snprintf(text, sizeof text, "%04lx-%04lx:", first, last);
  return text;
}

// An ISO time as seconds from 1970, by the days of the civil calendar, to
// tell how far a time went back.
long long secondsOf(const std::string &iso) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second);
  year -= month <= 2 ? 1 : 0;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const long long days = era * 146097 + dayOfEra - 719468;
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

bool isMessageLine(const std::string &line) {
  return line.size() > 20 && line[2] == '/' && line[5] == '/' && line[10] == ' ' && line[19] == ' ';
}

// The bytes a writer's dump holds, by the writer and round its header
// names ("w12 r3 inquiry"), as hex the way parse writes bytes.
std::optional<std::string> writtenDump(const std::string &text) {
  int writer = -1;
  int round = -1;
  int end = 0;
  if (std::sscanf(text.c_str(), "w%d r%d inquiry%n", &writer, &round, &end) != 2 || end != static_cast<int>(text.size())) {
    return std::nullopt;
  }
  std::string hex;
  for (std::size_t i = 0; i < bundleDumpLength(writer, round); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", bundleDumpByte(writer, round, i));
    hex += byte;
  }
  return hex;
}

// ---- The bundle ------------------------------------------------------------

std::string gzipProgram() {
  for (const char *path : {"/usr/bin/gzip", "/bin/gzip"}) {
    if (fileExists(path)) return path;
  }
  return "";
}

// Waits until the clock shows a later second than since, so that the lines
// written next carry a later time than any before; bounded, should the
// clock be stopped.
void waitForNextSecond(std::time_t since) {
  for (int i = 0; i < 500 && std::time(nullptr) <= since; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// One file of the bundle and the log text it holds, as written (before any
// compression, CR LF kept).
struct BundleFile {
  std::string path;
  std::string host;
  std::string text;
  bool damaged = false;
};

constexpr const char *kHosts[] = {"h1", "h2", "h3"};
constexpr const char *kModules[] = {"disk", "ctrl"};
constexpr int kThreads = 3;
constexpr int kRounds = 12;

class Bundle {
 public:
  std::string skip;     // why the bundle cannot be made here, when it cannot
  std::string problem;  // what went wrong making it
  std::string root;
  std::vector<BundleFile> files;  // the order parse reads them in: hosts, then each log's rotations oldest first
  std::string damaged;            // the path of the damaged rotation
  std::string clockBackLine;      // the one line whose clock went back, as written

  Bundle() {
    if (!appendsAreAtomic()) {
      skip = "concurrent appenders overwrite each other's lines here";
      return;
    }
    gzip_ = gzipProgram();
    if (gzip_.empty()) {
      skip = "no gzip program";
      return;
    }
    root = dir_.file("b");
    for (const char *host : kHosts) fs::create_directories(root + "/" + host);
    const std::time_t started = std::time(nullptr);
    // Three times the hosts' writers run at once, each run in a later second
    // than the one before; between runs every log rotates.
    for (int phase = 0; phase < 3 && problem.empty(); ++phase) {
      if (phase > 0) {
        waitForNextSecond(std::time(nullptr));
        rotate();
      }
      std::vector<std::vector<std::string>> writers;
      for (int h = 0; h < 3; ++h) {
        for (int p = 0; p < 2; ++p) {
          writers.push_back({ERRORLOG_BUNDLE_WRITER_PATH, log(kHosts[h]), kModules[p],
                             std::to_string(100 * (h + 1) + 10 * phase + kThreads * p), std::to_string(kThreads),
                             std::to_string(kRounds)});
        }
      }
      runAtOnce(writers);
    }
    if (!problem.empty()) return;
    // h3's clock went back an hour for one line, and the library's lines go
    // on after it.
    clockBackLine = localTimestamp(started - 3600) + " [clock:1:1] the clock went back an hour";
    if (!appendOnce(log("h3"), clockBackLine + "\n")) problem = "cannot append to " + log("h3");
    runAtOnce({{ERRORLOG_BUNDLE_WRITER_PATH, log("h3"), "disk", "390", "1", "2"}});
    if (!problem.empty()) return;

    // The older rotations compressed (h2's both), h2's oldest damaged by
    // cutting it in its middle, h1's newest rotation in CR LF.
    crlf(log("h1") + ".1");
    for (const char *host : kHosts) compress(log(host) + ".2");
    compress(log("h2") + ".1");
    damaged = log("h2") + ".2.gz";
    const std::string whole = readFile(damaged);
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);

    for (const char *host : kHosts) {
      for (const char *suffix : {".2", ".1", ""}) {
        const std::string plain = log(host) + suffix;
        const std::string path = fileExists(plain) ? plain : plain + ".gz";
        // A compressed file's text was kept before compressing it.
        const auto kept = texts_.find(plain);
        files.push_back({path, host, kept != texts_.end() ? kept->second : readFile(path), path == damaged});
      }
    }
  }

  const BundleFile *file(const std::string &path) const {
    for (const BundleFile &f : files) {
      if (f.path == path) return &f;
    }
    return nullptr;
  }

 private:
  std::string log(const std::string &host) const { return root + "/" + host + "/app.log"; }

  // Runs the programs side by side and waits for them all.
  void runAtOnce(const std::vector<std::vector<std::string>> &programs) {
    std::vector<ProcessResult> results(programs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < programs.size(); ++i) {
      threads.emplace_back([&, i] { results[i] = runProcess(programs[i]); });
    }
    for (std::thread &thread : threads) thread.join();
    for (std::size_t i = 0; i < programs.size(); ++i) {
      if (results[i].exitCode != 0) problem = "a writer exited with " + std::to_string(results[i].exitCode) + ": " + results[i].err;
    }
  }

  void rotate() {
    for (const char *host : kHosts) {
      const std::string live = log(host);
      if (fileExists(live + ".1")) fs::rename(live + ".1", live + ".2");
      fs::rename(live, live + ".1");
    }
  }

  void crlf(const std::string &path) {
    std::string text;
    for (const char c : readFile(path)) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  void compress(const std::string &path) {
    texts_[path] = readFile(path);
    const ProcessResult result = runProcess({gzip_, "-n", "-f", path});
    if (result.exitCode != 0 || !fileExists(path + ".gz")) problem = "gzip " + path + ": " + result.err;
  }

 private:
  TempDir dir_;
  std::string gzip_;
  std::map<std::string, std::string> texts_;
};

class BundleTest : public ::testing::Test {
 protected:
  // Made once for the tests of a run: writing it takes a few seconds.
  static void SetUpTestSuite() { bundle_ = std::make_unique<Bundle>(); }
  static void TearDownTestSuite() { bundle_.reset(); }

  void SetUp() override {
    if (!bundle_->skip.empty()) GTEST_SKIP() << bundle_->skip;
    ASSERT_EQ(bundle_->problem, "");
    if (tool({"parse", bundle_->files.front().path}).err.find("does not read") != std::string::npos) {
      GTEST_SKIP() << "this build reads no gzip";
    }
  }

  // The one line of standard error a run over the whole bundle writes: the
  // damaged rotation, named.
  static void expectDamageReported(const ProcessResult &result) {
    EXPECT_EQ(result.exitCode, 2);
    const std::vector<std::string> lines = splitLines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find("'" + bundle_->damaged + "'"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("damaged gzip"), std::string::npos) << lines[0];
  }

  static std::unique_ptr<Bundle> bundle_;
};

std::unique_ptr<Bundle> BundleTest::bundle_;

// Each record against the line of its file it says it was read from: a
// message line put back whole from the record's fields, a dump line by its
// offsets, a data record's bytes those its writer dumped (bytes of
// undecided owner aside). Returns what differs, empty when nothing does.
std::string differenceFromItsLine(const Members &record, const std::vector<std::string> &lines) {
  const std::size_t number = std::stoul(record.at("line"));
  if (number < 1 || number > lines.size()) return "no such line";
  const std::string &line = lines[number - 1];
  const std::string &kind = record.at("kind");
  if (kind == "dump") {
    const std::string offsets = offsetsOf(std::stoul(record.at("first")), std::stoul(record.at("last")));
    return line.compare(0, offsets.size(), offsets) == 0 ? "" : "offsets " + offsets + " of '" + line + "'";
  }
  if (lineOf(record) != line) return "'" + lineOf(record) + "' for '" + line + "'";
  if (kind != "data") return "";
  const std::optional<std::string> written = writtenDump(record.at("text"));
  if (!written) return "";  // no dump of a writer's
  const std::string &bytes = record.at("bytes");
  // A dump cut short holds the front of the bytes.
  const bool cut = record.count("truncated") != 0;
  if (record.at("length") != std::to_string(written->size() / 2) || bytes.size() > written->size() ||
      (!cut && bytes.size() != written->size())) {
    return "bytes " + bytes + " of " + *written;
  }
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    if (bytes.compare(at, 2, "??") != 0 && bytes.compare(at, 2, *written, at, 2) != 0) return "bytes " + bytes + " of " + *written;
  }
  return "";
}

TEST_F(BundleTest, FilesOldestRotationFirstEachNamingFileAndHost) {
  const ProcessResult all = tool({"parse", bundle_->root});
  expectDamageReported(all);
  std::vector<std::string> files;
  std::vector<std::string> misnamed;
  for (const Members &record : recordsOf(all.out)) {
    const std::string &file = record.at("file");
    if (files.empty() || files.back() != file) files.push_back(file);
    const BundleFile *known = bundle_->file(file);
    if (known == nullptr || valueOf(record, "host") != known->host) misnamed.push_back(describe(record));
  }
  std::vector<std::string> expected;
  for (const BundleFile &f : bundle_->files) expected.push_back(f.path);
  EXPECT_EQ(files, expected);
  expectNone(misnamed, "not naming the host their folder names");
  // --host names every record so.
  const ProcessResult named = tool({"parse", "--host", "db1", bundle_->root + "/h3"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  misnamed.clear();
  for (const Members &record : recordsOf(named.out)) {
    if (valueOf(record, "host") != "db1") misnamed.push_back(describe(record));
  }
  expectNone(misnamed, "not naming the host --host names");
}

// --merge: every record is the line of its file it names; each file's
// records come in the file's order and all of its message lines are there
// (the damaged one's up to the damage); each host's rotations come oldest
// first; and the times never go back but for the one line whose clock did.
TEST_F(BundleTest, MergedOrderAgainstTheFiles) {
  const ProcessResult merged = tool({"parse", "--merge", bundle_->root});
  expectDamageReported(merged);
  const std::vector<Members> records = recordsOf(merged.out);

  std::map<std::string, std::vector<std::string>> linesOf;
  for (const BundleFile &f : bundle_->files) linesOf[f.path] = splitLines(f.text);
  std::map<std::string, std::vector<std::size_t>> numbersOf;  // each file's record lines, in merged order
  std::map<std::string, std::size_t> fileIndexOf;             // each host's latest file, as its index in the bundle
  std::map<std::string, std::string> latestOf;                // each host's latest time
  std::pair<std::string, std::string> previous;               // the merge's key of the record before
  std::vector<std::string> wentBack, misnamed, notTheirLines, outOfOrder, notRecords;
  for (const Members &record : records) {
    const std::string &path = record.at("file");
    const BundleFile *file = bundle_->file(path);
    ASSERT_NE(file, nullptr) << path;
    if (valueOf(record, "host") != file->host) misnamed.push_back(describe(record));
    // The library writes whole lines only.
    if (record.at("kind") == "unparsed" || record.at("kind") == "torn") notRecords.push_back(describe(record));
    if (const std::string difference = differenceFromItsLine(record, linesOf[path]); !difference.empty()) {
      notTheirLines.push_back(describe(record) + ": " + difference);
    }
    numbersOf[path].push_back(std::stoul(record.at("line")));

    const std::size_t index = static_cast<std::size_t>(file - bundle_->files.data());
    std::size_t &hostIndex = fileIndexOf[file->host];
    if (index < hostIndex) outOfOrder.push_back(describe(record) + " after the newer " + bundle_->files[hostIndex].path);
    hostIndex = index;

    // The merge goes by the latest time each log has shown, a record
    // without one (a dump line no header took) at its log's latest, a tie
    // to the log named first: its order is that of (latest, log).
    std::string &latest = latestOf[file->host];
    if (const auto time = record.find("time"); time != record.end()) {
      // Writers at once may take their times in one order and write their
      // lines in the other, a second or so apart; a clock that went back
      // does so by more.
      if (!latest.empty() && secondsOf(time->second) < secondsOf(latest) - 60) {
        wentBack.push_back(linesOf[path][std::stoul(record.at("line")) - 1]);
      }
      latest = std::max(latest, time->second);
    }
    const std::pair<std::string, std::string> key{latest, file->host};
    if (key < previous) outOfOrder.push_back(describe(record) + " at " + latest + " after " + previous.first + " of " + previous.second);
    previous = key;
  }
  EXPECT_EQ(wentBack, std::vector<std::string>{bundle_->clockBackLine});
  expectNone(misnamed, "not naming the host their folder names");
  expectNone(notTheirLines, "not their files' lines");
  expectNone(outOfOrder, "out of the merge's order");
  expectNone(notRecords, "of lines that are not the library's whole lines");

  for (const BundleFile &f : bundle_->files) {
    SCOPED_TRACE(f.path);
    const std::vector<std::size_t> &numbers = numbersOf[f.path];
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()) &&
                std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end());
    // Every message line of the file, up to where the damage stopped it.
    const std::vector<std::string> &lines = linesOf[f.path];
    const std::size_t read = f.damaged ? (numbers.empty() ? 0 : numbers.back()) : lines.size();
    std::vector<std::size_t> messages;
    for (std::size_t n = 1; n <= read; ++n) {
      if (isMessageLine(lines[n - 1])) messages.push_back(n);
    }
    std::vector<std::size_t> ofMessages;
    for (const std::size_t n : numbers) {
      if (isMessageLine(lines[n - 1])) ofMessages.push_back(n);
    }
    EXPECT_EQ(ofMessages, messages);
    if (f.damaged) {
      // What came before the damage is kept, and the damage lost the rest.
      EXPECT_GT(read, lines.size() / 4);
      EXPECT_LT(read, lines.size());
    }
    // The file's records are those parse gives for the file alone.
    const ProcessResult alone = tool({"parse", f.path});
    EXPECT_EQ(alone.exitCode, f.damaged ? 2 : 0) << alone.err;
    std::vector<std::size_t> aloneNumbers;
    for (const Members &record : recordsOf(alone.out)) aloneNumbers.push_back(std::stoul(record.at("line")));
    EXPECT_EQ(numbers, aloneNumbers);
  }
}

// What summary should say of one code or errno, made from parse's records.
struct Counted {
  std::uint64_t count = 0;
  std::string first, last;
  std::set<std::string> hosts;
};

TEST_F(BundleTest, SummaryCountsTheRecords) {
  const ProcessResult parsed = tool({"parse", bundle_->root});
  expectDamageReported(parsed);
  std::map<std::string, Counted> codes, errnos;
  std::map<std::string, std::uint64_t> kinds;
  for (const Members &record : recordsOf(parsed.out)) {
    const std::string &kind = record.at("kind");
    ++kinds[kind];
    Counted *counted = kind == "err" ? &codes[record.at("hex")] : kind == "syserr" ? &errnos[record.at("errno")] : nullptr;
    if (counted == nullptr) continue;
    ++counted->count;
    const std::string &time = record.at("time");
    if (counted->first.empty() || time < counted->first) counted->first = time;
    counted->last = std::max(counted->last, time);
    counted->hosts.insert(valueOf(record, "host"));
  }
  // The bundle has both codes and both errnos, on every host.
  ASSERT_EQ(codes.size(), 2u);
  ASSERT_EQ(errnos.size(), 2u);
  for (const auto &[hex, counted] : codes) EXPECT_EQ(counted.hosts, (std::set<std::string>{"h1", "h2", "h3"})) << hex;

  const ProcessResult summary = tool({"summary", "--json", bundle_->root});
  expectDamageReported(summary);
  const Members document = membersOf(summary.out.substr(0, summary.out.find_last_not_of('\n') + 1));
  const auto expectCounted = [](const std::map<std::string, Counted> &expected, const std::string &list,
                                const char *key) {
    std::set<std::string> seen;
    for (const std::string &item : itemsOf(list)) {
      const Members got = membersOf(item);
      SCOPED_TRACE(got.at(key));
      ASSERT_EQ(expected.count(got.at(key)), 1u);
      const Counted &counted = expected.at(got.at(key));
      EXPECT_EQ(got.at("count"), std::to_string(counted.count));
      EXPECT_EQ(got.at("first"), counted.first);
      EXPECT_EQ(got.at("last"), counted.last);
      std::set<std::string> hosts;
      for (const std::string &host : itemsOf(got.at("hosts"))) hosts.insert(decoded(host));
      EXPECT_EQ(hosts, counted.hosts);
      seen.insert(got.at(key));
    }
    EXPECT_EQ(seen.size(), expected.size());
  };
  expectCounted(codes, document.at("codes"), "hex");
  expectCounted(errnos, document.at("systemErrors"), "errno");
  const Members summaryKinds = membersOf(document.at("kinds"));
  for (const auto &[kind, count] : summaryKinds) {
    EXPECT_EQ(count, std::to_string(kinds.count(kind) != 0 ? kinds[kind] : 0)) << kind;
  }
}

// The merge as JSON, CSV and text: the same records with the same fields,
// a CSV row holding each JSON member and the text form each record's line
// of the file (its dump lines rebuilt under a data header).
TEST_F(BundleTest, TextCsvAndJsonAgree) {
  const ProcessResult json = tool({"parse", "--merge", bundle_->root});
  const ProcessResult csv = tool({"parse", "--merge", "--format", "csv", bundle_->root});
  const ProcessResult text = tool({"parse", "--merge", "--format", "text", bundle_->root});
  for (const ProcessResult *result : {&json, &csv, &text}) expectDamageReported(*result);
  const std::vector<Members> records = recordsOf(json.out);
  ASSERT_FALSE(records.empty());

  const auto rows = csvRows(csv.out);
  ASSERT_EQ(rows.size(), records.size() + 1);
  const std::vector<std::string> &header = rows[0];
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].at("file") + ":" + records[i].at("line"));
    ASSERT_EQ(rows[i + 1].size(), header.size());
    Members fields;
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (!rows[i + 1][c].empty()) fields[header[c]] = rows[i + 1][c];
    }
    // Every member a column; an empty member and a missing one alike.
    Members members;
    for (const auto &[name, value] : records[i]) {
      EXPECT_NE(std::find(header.begin(), header.end(), name), header.end()) << "no column " << name;
      if (!value.empty()) members[name] = value;
    }
    EXPECT_EQ(fields, members);
  }

  std::map<std::string, std::vector<std::string>> linesOf;
  for (const BundleFile &f : bundle_->files) linesOf[f.path] = splitLines(f.text);
  const std::vector<std::string> lines = splitLines(text.out);
  std::vector<std::string> differ;
  std::size_t at = 0;
  for (const Members &record : records) {
    // Each line starts with the host and file of its record.
    const BundleFile *file = bundle_->file(record.at("file"));
    ASSERT_NE(file, nullptr);
    const std::string prefix = file->host + " " + file->path + ": ";
    const std::string &line = linesOf[file->path].at(std::stoul(record.at("line")) - 1);
    std::vector<std::string> expected;
    if (record.at("kind") == "dump") {
      const std::string &reason = record.at("reason");
      std::string mark = reason == "ambiguous" ? "[dump, ambiguous: headers " : "[dump, no header";
      for (const std::string &header : itemsOf(valueOf(record, "headers"))) mark += (mark.back() == ' ' ? "" : ", ") + header;
      expected.push_back(mark + "] " + line);
    } else {
      expected.push_back(line);
    }
    // A data header's dump lines, 16 bytes each.
    if (record.at("kind") == "data") {
      const std::string &bytes = record.at("bytes");
      for (std::size_t byte = 0; byte < bytes.size() / 2; byte += 16) {
        const std::size_t n = std::min<std::size_t>(16, bytes.size() / 2 - byte);
        std::string dump = offsetsOf(byte, byte + n - 1);
        for (std::size_t i = 0; i < n; ++i) dump.append(" ").append(bytes, 2 * (byte + i), 2);
        expected.push_back(dump);
      }
    }
    for (const std::string &wanted : expected) {
      const std::string got = at < lines.size() ? lines[at++] : "(no more lines)";
      if (got != prefix + wanted) differ.push_back(describe(record) + ": '" + got + "', not '" + prefix + wanted + "'");
    }
    // Notes under it, each indented past its prefix: a sense-derived
    // code's fields, a dump's flags and undecided bytes.
    const std::string notePrefix = prefix + "  ";
    while (at < lines.size() && lines[at].compare(0, notePrefix.size(), notePrefix) == 0) {
      const std::string note = lines[at++].substr(notePrefix.size());
      const bool known = note.compare(0, 7, "sense: ") == 0 ? note.substr(note.find(" fields=") + 8) == valueOf(record, "fields")
                                                           : note.compare(0, 7, "flags: ") == 0 || note.compare(0, 11, "undecided: ") == 0;
      if (!known) differ.push_back(describe(record) + ": note '" + note + "'");
    }
  }
  expectNone(differ, "whose text is not their lines");
  EXPECT_EQ(at, lines.size()) << "left over: " << (at < lines.size() ? lines[at] : "");
}

// Bad files in a bundle: each is named in one line on standard error, the
// others are read as without it, and the exit status is 2.
TEST_F(BundleTest, BadInputIsNamedAndTheRestRead) {
  struct Case {
    const char *name;
    // Makes the bad input below the bundle's root; returns its path.
    std::function<std::string(const std::string &root)> make;
  };
  const Case kCases[] = {
      {"a directory without logs",
       [](const std::string &root) {
         fs::create_directories(root + "/h4");
         return root + "/h4";
       }},
      {"a file that is binary",
       [](const std::string &root) {
         std::mt19937 random(7);
         std::string bytes = "\x7f" "ELF\x02\x01\x01";
         bytes.append(9, '\0');
         while (bytes.size() < 64 * 1024) bytes += static_cast<char>(random() % 64 == 0 ? '\n' : random() & 0xFF);
         const std::string path = root + "/h1/core";
         std::ofstream(path, std::ios::binary) << bytes;
         return path;
       }},
      {"a .gz that is not gzip",
       [](const std::string &root) {
         std::mt19937 random(11);
         std::string bytes = "BZh91AY&SY";
         while (bytes.size() < 4096) bytes += static_cast<char>(random() & 0xFF);
         const std::string path = root + "/h3/app.log.3.gz";
         std::ofstream(path, std::ios::binary) << bytes;
         return path;
       }},
      {"a file that cannot be read",
       [](const std::string &root) {
         const std::string path = root + "/h3/app.log.4";
         std::error_code error;
         fs::create_symlink(root + "/gone", path, error);
         return error ? std::string() : path;
       }},
  };
  const std::vector<std::vector<std::string>> kCommands = {{"parse"}, {"parse", "--merge"}, {"summary", "--json"}};
  // Two hosts of the bundle whose files are all whole, read once as they are.
  TempDir dir;
  const std::string root = dir.file("b");
  fs::create_directories(root);
  for (const char *host : {"h1", "h3"}) fs::copy(bundle_->root + "/" + host, root + "/" + host, fs::copy_options::recursive);
  std::vector<ProcessResult> clean;
  for (std::vector<std::string> command : kCommands) {
    command.push_back(root);
    clean.push_back(tool(command));
    ASSERT_EQ(clean.back().exitCode, 0) << clean.back().err;
  }
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string bad = c.make(root);
    if (bad.empty()) continue;  // this system cannot make it
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
      std::vector<std::string> command = kCommands[i];
      SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
      command.push_back(root);
      const ProcessResult result = tool(command);
      EXPECT_EQ(result.exitCode, 2);
      EXPECT_EQ(splitLines(result.err).size(), 1u) << result.err;
      EXPECT_NE(result.err.find("'" + bad + "'"), std::string::npos) << result.err;
      if (command[0] == "parse") {
        EXPECT_TRUE(result.out == clean[i].out) << firstDifference(result.out, clean[i].out);
        continue;
      }
      // The summary of the files read, whatever list of files it names.
      const Members got = membersOf(result.out.substr(0, result.out.find_last_not_of('\n') + 1));
      const Members was = membersOf(clean[i].out.substr(0, clean[i].out.find_last_not_of('\n') + 1));
      for (const char *member : {"records", "kinds", "problems", "codes", "systemErrors"}) {
        EXPECT_EQ(valueOf(got, member), valueOf(was, member)) << member;
      }
    }
    fs::remove_all(bad);
  }
}

}  // namespace
