// The tool's log command: lines written through a handle made from its
// options, and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;

// The message part of each line, the creation lines left out; the lines
// come from the tool's process.
std::vector<std::string> messages(const std::string &text, const std::string &module = "errorlog") {
  std::vector<std::string> result = messagesOf(text, module, Writer::otherProcess);
  std::erase(result, "Error Log started");
  return result;
}

TEST(ToolLog, KindsOnTheConsole) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {{"log", "info", "hello %s %n world"}, {"hello %s %n world"}},
      {{"log", "info", "several", "words"}, {"several words"}},
      {{"log", "err", "0x4030", "cannot open LD 3"}, {"ERR cannot open LD 3 - (0x4030) logical drive not found"}},
      {{"log", "--level", "1", "info", "filtered"}, {}},
      {{"log", "--level", "2", "data", "-", "filtered"}, {}},
      {{"log", "--level=0", "err", "1", "filtered"}, {}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.args[1]);
    const ProcessResult result = tool(c.args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(messages(result.out), c.lines);
  }
}

TEST(ToolLog, SystemErrorOnTheConsole) {
  const ProcessResult result = tool({"log", "syserr", "2", "open"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(messages(result.out), systemErrorLines("ERR open - syserr: (2) ", 2));
}

TEST(ToolLog, DataFromFileAndFromStandardInput) {
  TempDir dir;
  const std::string path = dir.file("bytes");
  { std::ofstream(path, std::ios::binary) << "0123456789abcdefXYZ"; }
  const std::vector<std::string> expected = {"read (DATA length 19)",
                                             "0000-000f: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66",
                                             "0010-0012: 58 59 5a"};
  EXPECT_EQ(messages(tool({"log", "data", path, "read"}).out), expected);
  EXPECT_EQ(messages(tool({"log", "data", "-", "read"}, "0123456789abcdefXYZ").out), expected);
}

TEST(ToolLog, FileAloneConsoleAndFileTogether) {
  TempDir dir;
  const std::string path = dir.file("tool.log");
  ProcessResult result = tool({"log", "--file", path, "--module", "scripted", "info", "to the file"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(messages(readFile(path), "scripted"), std::vector<std::string>{"to the file"});

  result = tool({"log", "--console", "--file", path, "--module", "longer-than-eight", "info", "both"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(messages(result.out, "longer-t"), std::vector<std::string>{"both"});
  const std::vector<std::string> lines = splitLines(readFile(path));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(messages(lines[3] + "\n", "longer-t"), std::vector<std::string>{"both"});
}

TEST(ToolLog, LibraryFailureExitsOne) {
  TempDir dir;
  const ProcessResult result = tool({"log", "--file", dir.file("missing/dir/log"), "info", "x"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "createErrorHandler failed - (" + std::to_string(missingDirectoryError()) + ")\n");
  EXPECT_EQ(result.err,
            "errorlog: cannot create the logging handle: 261 (0x105) operation failed. Usually due to some "
            "system error\n");
}

TEST(ToolLog, BadArgumentsExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case kCases[] = {
      {{"log"}, "errorlog: log: missing KIND"},
      {{"log", "warn", "x"}, "errorlog: log: unknown KIND 'warn'"},
      {{"log", "err"}, "errorlog: log: err: missing CODE"},
      {{"log", "err", "nope", "x"}, "errorlog: not a status code: 'nope'"},
      {{"log", "syserr", "0x80000000", "x"}, "errorlog: error number above 0x7fffffff"},
      {{"log", "data"}, "errorlog: log: data: missing FILE"},
      {{"log", "data", "/no/such/file", "x"},
       "errorlog: cannot read '/no/such/file': " + std::string(std::strerror(ENOENT))},
      {{"log", "info", "--module"}, "errorlog: option needs a value: '--module'"},
      {{"log", "warn\nERR forged", "x"}, "errorlog: log: unknown KIND 'warn\\nERR forged'"},
      {{"log", "--level", "256", "info", "x"}, "errorlog: level above 0xff"},
      {{"log", "--level"}, "errorlog: option needs a value: '--level'"},
      {{"log", "--verbose", "info", "x"}, "errorlog: unknown option: '--verbose'"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.err);
    const ProcessResult result = tool(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

// Data that cannot be read is an error naming where it came from, never an
// empty dump.
TEST(ToolLog, UnreadableDataExitsTwo) {
  ProcessResult result = tool({"log", "data", "-", "x"}, StandardInput{StandardInput::Kind::closed, ""});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "errorlog: cannot read standard input: " + std::string(std::strerror(EBADF)) + "\n");
#if !defined(_WIN32)
  TempDir dir;
  result = tool({"log", "data", dir.path(), "x"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "errorlog: cannot read '" + dir.path() + "': " + std::strerror(EISDIR) + "\n");
#endif
}

}  // namespace
