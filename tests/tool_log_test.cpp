// The tool's log command: lines written through a handle made from its
// options, and its errors.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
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

// Every line's message, the creation line included, so that a test sees
// how many of those a run wrote.
std::vector<std::string> allMessages(const std::string &text) {
  return messagesOf(text, "errorlog", Writer::otherProcess);
}

std::vector<std::string> started(std::vector<std::string> lines) {
  lines.insert(lines.begin(), "Error Log started");
  return lines;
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
      {{"log", "err", "nope", "x"}, "errorlog: log: not a status code: 'nope'"},
      {{"log", "syserr", "0x80000000", "x"}, "errorlog: log: error number above 0x7fffffff"},
      {{"log", "data"}, "errorlog: log: data: missing FILE"},
      {{"log", "data", "/no/such/file", "x"},
       "errorlog: cannot read '/no/such/file': " + std::string(std::strerror(ENOENT))},
      {{"log", "info", "--module"}, "errorlog: log: option needs a value: '--module'"},
      {{"log", "warn\nERR forged", "x"}, "errorlog: log: unknown KIND 'warn\\nERR forged'"},
      {{"log", "--level", "256", "info", "x"}, "errorlog: log: level above 0xff"},
      {{"log", "--level"}, "errorlog: log: option needs a value: '--level'"},
      {{"log", "--verbose", "info", "x"}, "errorlog: log: unknown option: '--verbose'"},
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

// The tag is the caller's too: escaped as message text is, within the 8
// bytes the library keeps, never cut inside an escape or a character.
TEST(ToolLog, ModuleTagIsEscaped) {
  struct Case {
    const char *name;
    std::string module;
    std::string tag;  // as the lines show it
  };
  const Case kCases[] = {
      {"LineFeedForgesNoLine", "x\n01/01/", "x\\n01/01"},
      {"EscapeSequence", "esc\x1b[2J", "esc\\x1b["},
      {"EscapeThatDoesNotFitIsLeftOut", "abcdefg\x1b", "abcdefg"},
      {"CharacterThatDoesNotFitIsLeftOut", "h\xc3\xa9llo w\xc3\xb6rld", "h\xc3\xa9llo w"},
      {"NotUtf8", "a\xff" "b", "a\\xffb"},
      {"LongPlainTagIsCut", "abcdefghij", "abcdefgh"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = tool({"log", "--module", c.module, "info", "hello"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(messagesOf(result.out, c.tag, Writer::otherProcess),
              (std::vector<std::string>{"Error Log started", "hello"}))
        << result.out;
  }
}

#if defined(__linux__)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ERRORLOG_TEST_LARGE_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ERRORLOG_TEST_LARGE_ADDRESS_SPACE 1
#endif
#endif
#if !defined(ERRORLOG_TEST_LARGE_ADDRESS_SPACE)
// A file larger than a dump can be is refused by its size, before any of it
// is read: the tool, given far less memory than the file, still answers.
// (The sanitizers' shadow memory needs more address space than the limit.)
TEST(ToolLog, DataLargerThanADumpIsRefusedUnread) {
  TempDir dir;
  const std::string path = dir.file("sparse");
  { std::ofstream(path, std::ios::binary); }
  ASSERT_EQ(::truncate(path.c_str(), 0x100000000LL), 0) << std::strerror(errno);
  const ProcessResult result = runProcess(
      {"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\" log data \"$1\" x", ERRORLOG_TOOL_PATH, path});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "errorlog: cannot read '" + path + "': it holds more than 4294967295 bytes\n");
}
#endif
#endif

// Without MESSAGE each line of standard input is a message, all through one
// handle: one creation line for the run. Without CODE or ERRNO each line
// brings its own, and a bad one is reported with its line number while
// the rest are still logged.
TEST(ToolLog, MessagesFromStandardInput) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> lines;  // after the one creation line
    int exitCode;
    std::string err;
  };
  const std::vector<std::string> openFailed = systemErrorLines("ERR open - syserr: (2) ", ENOENT);
  const Case kCases[] = {
      {"info, blank lines skipped, CR LF and a last line without LF",
       {"log", "info"}, "one\n\n \t \ntwo %s %n\r\nthree", {"one", "two %s %n", "three"}, 0, ""},
      {"err CODE", {"log", "err", "0x4030"}, "cannot open LD 3\nLD 4\n",
       {"ERR cannot open LD 3 - (0x4030) logical drive not found", "ERR LD 4 - (0x4030) logical drive not found"},
       0, ""},
      {"syserr ERRNO", {"log", "syserr", "2"}, "open\n", openFailed, 0, ""},
      {"CODE MESSAGE lines",
       {"log", "err"}, "0x4030 cannot open\n \t2 \t spaced  out \n0x1\n",
       {"ERR cannot open - (0x4030) logical drive not found", "ERR spaced  out  - (0x2) unknown error",
        "ERR  - (0x1) unknown error"},
       0, ""},
      {"bad CODE lines are skipped",
       {"log", "err"}, "nope first\n\n0x4030 kept\n0x100000000 x\n",
       {"ERR kept - (0x4030) logical drive not found"}, 2,
       "errorlog: log: line 1 of standard input: not a status code: 'nope'\n"
       "errorlog: log: line 4 of standard input: status code above 0xffffffff: '0x100000000'\n"},
      {"ERRNO MESSAGE lines", {"log", "syserr"}, "2 open\n0x80000000 x\n", openFailed, 2,
       "errorlog: log: line 2 of standard input: error number above 0x7fffffff: '0x80000000'\n"},
      {"empty input", {"log", "info"}, "", {}, 0, ""},
      {"filtered by the level", {"log", "--level", "0", "err"}, "1 x\nnope\n", {}, 2,
       "errorlog: log: line 2 of standard input: not a status code: 'nope'\n"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = tool(c.args, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(allMessages(result.out), started(c.lines));
  }
}

// A MESSAGE holding line feeds is a line of the log for each of its lines,
// so it cannot forge a line of its own; a dump's header stays one line.
TEST(ToolLog, MessageOfSeveralLines) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {{"log", "info", "a\n12/22/2026 18:05:09 [errorlog:1:1] ERR forged\r\n\n \nc\n"},
       {"a", "12/22/2026 18:05:09 [errorlog:1:1] ERR forged", "c"}},
      {{"log", "err", "0x4030", "first\nsecond"},
       {"ERR first - (0x4030) logical drive not found", "ERR second - (0x4030) logical drive not found"}},
      {{"log", "err", "0x4030", ""}, {"ERR  - (0x4030) logical drive not found"}},
      {{"log", "info", "\n \n"}, {""}},
      {{"log", "info", "lone\rCR"}, {"lone\\x0dCR"}},
      {{"log", "data", "-", "header\nforged"}, {"header\\nforged (DATA length 0)"}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.args.back());
    const ProcessResult result = tool(c.args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(allMessages(result.out), started(c.lines));
  }
}

// Control bytes, DEL, bytes that are not UTF-8 and C1 controls reach
// neither the file nor the terminal as they are; tabs and printable UTF-8
// do. A NUL, which would end the message, can only come from the input.
TEST(ToolLog, ControlBytesAreEscapedInFileAndConsole) {
  const std::string bytes = "esc \x1b[31m csi \x9b \xc2\x9b del \x7f cr \r bell \a tab\tkept bad \xff\xe9 ok \xc3\xa9";
  const std::string escaped =
      "esc \\x1b[31m csi \\x9b \\xc2\\x9b del \\x7f cr \\x0d bell \\x07 tab\tkept bad \\xff\\xe9 ok \xc3\xa9";
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  const Case kCases[] = {
      {"operand", {"info", bytes}, "", escaped},
      {"standard input", {"info"}, bytes + std::string("\0nul\n", 5), escaped + "\\x00nul"},
      {"CODE MESSAGE line", {"err"}, "1 " + bytes + "\n", "ERR " + escaped + " - (0x1) unknown error"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("tool.log");
    std::vector<std::string> args = {"log", "--console", "--file", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult result = tool(args, c.input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(allMessages(result.out), started({c.message}));
    EXPECT_EQ(allMessages(readFile(path)), started({c.message}));
  }
}

// Standard input that cannot be read ends the run with one line naming it,
// after the creation line, never as an empty input.
TEST(ToolLog, UnreadableStandardInputExitsTwo) {
  struct Case {
    StandardInput input;
    int error;
  };
  TempDir dir;
  const std::vector<Case> cases = {
      {StandardInput{StandardInput::Kind::closed, ""}, EBADF},
#if !defined(_WIN32)
      {StandardInput{StandardInput::Kind::path, dir.path()}, EISDIR},
#endif
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    const ProcessResult result = tool({"log", "err"}, c.input);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "errorlog: cannot read standard input: " + std::string(std::strerror(c.error)) + "\n");
    EXPECT_EQ(allMessages(result.out), started({}));
  }
}

}  // namespace
