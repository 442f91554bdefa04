// A support engineer's bundle read by parse and summary: three hosts'
// folders, a log's rotations (one compressed, one compressed and damaged),
// a file with CR LF line ends, interleaved dumps. Files are read oldest
// rotation first, each record naming its file and host; --merge
// interleaves them by time, each file's own order kept; summary counts
// what parse reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/json_field.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;

std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string unquoted(const std::string &value) {
  return value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2) : value;
}

std::string at(const char *time, const char *tag, const std::string &text, const char *end = "\n") {
  return std::string("12/22/2026 ") + time + " [" + tag + "] " + text + end;
}

class Bundle : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string compressed = fileBytes(ERRORLOG_TEST_DATA "/compressed/every_kind.log.gz");
    root = dir.file("bundle");
    for (const char *host : {"h1", "h2", "h3"}) std::filesystem::create_directories(root + "/" + host);
    // h1: the oldest rotation compressed (lines of 18:05:09 to 18:06:00),
    // then .1 and the live file.
    writeBytes(root + "/h1/app.log.2.gz", compressed);
    writeBytes(root + "/h1/app.log.1", at("18:07:00", "h1:1:1", "one rotation ago") +
                                           at("18:07:30", "h1:1:1", "ERR rebuild - (0x45885202) rebuild is already running"));
    writeBytes(root + "/h1/app.log", at("18:09:00", "h1:1:1", "ERR open - (0x4030) logical drive not found") +
                                         at("18:08:59", "h1:1:1", "its clock went back"));
    // h2: a damaged compressed rotation, and a live file in CR LF.
    writeBytes(root + "/h2/app.log.1.gz", compressed.substr(0, compressed.size() / 2));
    writeBytes(root + "/h2/app.log", at("18:05:30", "h2:2:2", "windows", "\r\n") +
                                         at("18:08:00", "h2:2:2", "ERR open - (0x4030) logical drive not found", "\r\n"));
    // h3: two writers' dumps interleaved, and a line without a time.
    writeBytes(root + "/h3/app.log", at("18:06:30", "h3:3:3", "left (DATA length 20)") +
                                         at("18:06:30", "h3:3:4", "right (DATA length 4)") +
                                         "0000-000f: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n"
                                         "0010-0013: aa bb cc dd\n" +
                                         "not a log line\n" + at("18:10:00", "h3:3:3", "after"));
  }

  // Whether this build reads gzip; the bundle needs it.
  bool readsGzip() {
    return tool({"parse", root + "/h1/app.log.2.gz"}).err.find("does not read") == std::string::npos;
  }

  TempDir dir;
  std::string root;
};

TEST_F(Bundle, FilesOldestRotationFirstEachNamingFileAndHost) {
  if (!readsGzip()) GTEST_SKIP() << "this build reads no gzip";
  const ProcessResult all = tool({"parse", root});
  // The damaged rotation is an error for it alone, after its lines before
  // the damage.
  EXPECT_EQ(all.exitCode, 2);
  EXPECT_NE(all.err.find("damaged gzip"), std::string::npos) << all.err;
  std::vector<std::string> files;
  std::map<std::string, std::string> hostOf;
  for (const std::string &object : linesOf(all.out)) {
    const std::string file = unquoted(field(object, "file"));
    if (files.empty() || files.back() != file) files.push_back(file);
    hostOf[file] = unquoted(field(object, "host"));
  }
  const std::vector<std::string> expected = {root + "/h1/app.log.2.gz", root + "/h1/app.log.1", root + "/h1/app.log",
                                             root + "/h2/app.log.1.gz", root + "/h2/app.log", root + "/h3/app.log"};
  EXPECT_EQ(files, expected);
  for (const std::string &file : expected) EXPECT_EQ(hostOf[file], file.substr(root.size() + 1, 2)) << file;
  // --host names every record so.
  const ProcessResult named = tool({"parse", "--host", "db1", root + "/h2"});
  for (const std::string &object : linesOf(named.out)) EXPECT_EQ(field(object, "host"), "\"db1\"") << object;
}

TEST_F(Bundle, MergedByTimeEachFileInItsOrder) {
  if (!readsGzip()) GTEST_SKIP() << "this build reads no gzip";
  const ProcessResult merged = tool({"parse", "--merge", root});
  EXPECT_EQ(merged.exitCode, 2) << merged.err;
  const std::vector<std::string> objects = linesOf(merged.out);
  // Every file's records, in the order parse gives them for the file
  // alone.
  std::map<std::string, std::vector<std::string>> byFile;
  for (const std::string &object : objects) byFile[unquoted(field(object, "file"))].push_back(field(object, "line") + field(object, "kind"));
  std::size_t total = 0;
  for (const auto &[file, lines] : byFile) {
    SCOPED_TRACE(file);
    std::vector<std::string> alone;
    for (const std::string &object : linesOf(tool({"parse", file}).out)) alone.push_back(field(object, "line") + field(object, "kind"));
    EXPECT_EQ(lines, alone);
    total += alone.size();
  }
  EXPECT_EQ(objects.size(), total);
  // The times as the merge sees them (the latest its file has shown) never
  // go back.
  std::map<std::string, std::string> latest;
  std::string previous;
  for (const std::string &object : objects) {
    std::string &seen = latest[unquoted(field(object, "file"))];
    const std::string time = unquoted(field(object, "time"));
    if (!time.empty() && time > seen) seen = time;
    EXPECT_GE(seen, previous) << object;
    previous = seen;
  }
  // The same records as CSV rows.
  const ProcessResult csv = tool({"parse", "--merge", "--format", "csv", root});
  EXPECT_EQ(linesOf(csv.out).size(), objects.size() + 1);  // and its header row
}

TEST_F(Bundle, SummaryCountsWhatParseReads) {
  if (!readsGzip()) GTEST_SKIP() << "this build reads no gzip";
  std::map<std::string, int> errLines;
  std::map<std::string, std::map<std::string, int>> hostsOf;
  for (const std::string &object : linesOf(tool({"parse", "--kind", "err", root}).out)) {
    ++errLines[unquoted(field(object, "hex"))];
    ++hostsOf[unquoted(field(object, "hex"))][unquoted(field(object, "host"))];
  }
  const ProcessResult summary = tool({"summary", "--json", root});
  EXPECT_EQ(summary.exitCode, 2) << summary.err;
  for (const auto &[hex, count] : errLines) {
    SCOPED_TRACE(hex);
    const std::size_t at = summary.out.find("\"hex\":\"" + hex + "\"");
    ASSERT_NE(at, std::string::npos);
    const std::size_t object = summary.out.rfind('{', at);
    EXPECT_EQ(field(summary.out.substr(object), "count"), std::to_string(count));
    for (const auto &[host, lines] : hostsOf[hex]) EXPECT_NE(summary.out.find("\"" + host + "\"", object), std::string::npos);
  }
}

}  // namespace
