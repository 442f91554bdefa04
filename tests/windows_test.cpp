// What only Windows shows: text-mode line ends, the system's own message
// texts with their line ends, and the kernel's identifiers and error values.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/logging.hpp"
#include "support/system.hpp"

namespace {

using namespace errorlog::test;

std::string formatMessage(DWORD error) {
  char text[512];
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, text, sizeof text, nullptr);
  return std::string(text, length);
}

// In text mode every line feed becomes CR LF, in the file and on the
// console alike.
TEST(WindowsLines, EndInCarriageReturnLineFeed) {
  TempDir dir;
  const std::string path = dir.file("crlf.log");
  StdoutCapture out;
  ScopedHandle h;
  ErrorHandlerOptions o = options(true, path.c_str(), 3, "crlf");
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  logErrMsg(h, 0x4030, "cannot open LD %d", 3);
  logDataMsg(h, "ab", 2, "two");
  const std::string file = readFile(path);
  EXPECT_EQ(out.finish(), file);
  std::size_t lineFeeds = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] != '\n') continue;
    ++lineFeeds;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(file[i - 1], '\r') << "bare line feed at " << i;
  }
  EXPECT_EQ(lineFeeds, 4u);
  EXPECT_NE(file.find(" ERR cannot open LD 3 - (0x4030) logical drive not found\r\n"), std::string::npos);
  EXPECT_TRUE(file.ends_with("0000-0001: 61 62\r\n")) << file;
}

// The system's text is FormatMessageA's own, with its line end, so the line
// is followed by an empty one.
TEST(WindowsLines, SystemTextKeepsItsLineEnd) {
  TempDir dir;
  const std::string path = dir.file("sys.log");
  ScopedHandle h;
  ErrorHandlerOptions o = options(false, path.c_str(), 1, "sys");
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  logSysErrMsg(h, "open");
  const std::string text = formatMessage(ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(text.ends_with("\r\n")) << text;
  // Text mode turns the text's own "\n" into CR LF too, after its CR.
  std::string expected = text.substr(0, text.size() - 1) + "\r\n";
  expected = "ERR open - syserr: (2) " + expected + "\r\n";
  const std::string file = readFile(path);
  ASSERT_TRUE(file.ends_with(expected)) << file;
  const std::vector<std::string> lines = splitLines(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "");
}

TEST(WindowsLines, IdentifiersAreTheKernels) {
  StdoutCapture out;
  ScopedHandle h;
  ErrorHandlerOptions o = options(true, nullptr, 2, "ids");
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  DWORD other = 0;
  std::thread([&] {
    other = ::GetCurrentThreadId();
    logInfoMsg(h, "other");
  }).join();
  const std::vector<std::string> lines = splitLines(out.finish());
  ASSERT_EQ(lines.size(), 2u);
  const std::string pid = std::to_string(::GetCurrentProcessId());
  EXPECT_NE(lines[0].find("[ids:" + pid + ":" + std::to_string(::GetCurrentThreadId()) + "] "), std::string::npos);
  EXPECT_NE(lines[1].find("[ids:" + pid + ":" + std::to_string(other) + "] other"), std::string::npos);
}

// The creation failure line carries GetLastError's value for the failed
// open.
TEST(WindowsLines, CreationFailureCarriesGetLastError) {
  TempDir dir;
  const std::string path = dir.file("no/such/dir/log");
  StdoutCapture out;
  ErrorHandler h = nullptr;
  ErrorHandlerOptions o = options(false, path.c_str(), 1);
  ::SetLastError(0);
  EXPECT_EQ(createErrorHandler(&h, &o), ERRORLOG_OPERATION_FAILED);
  EXPECT_EQ(out.finish(), "createErrorHandler failed - (" + std::to_string(ERROR_PATH_NOT_FOUND) + ")\r\n");
  EXPECT_EQ(h, nullptr);
}

// Two handles appending to one file through shared append streams lose
// nothing between them.
TEST(WindowsLines, TwoHandlesShareOneFile) {
  if (!appendsAreAtomic()) GTEST_SKIP() << "Wine does not place concurrent appends atomically";
  TempDir dir;
  const std::string path = dir.file("two.log");
  ScopedHandle first, second;
  ErrorHandlerOptions a = options(false, path.c_str(), 2, "a");
  ErrorHandlerOptions b = options(false, path.c_str(), 2, "b");
  ASSERT_EQ(createErrorHandler(&first, &a), ERRORLOG_OK);
  ASSERT_EQ(createErrorHandler(&second, &b), ERRORLOG_OK);
  std::thread one([&] {
    for (int i = 0; i < 200; ++i) logInfoMsg(first, "first %d", i);
  });
  std::thread two([&] {
    for (int i = 0; i < 200; ++i) logInfoMsg(second, "second %d", i);
  });
  one.join();
  two.join();
  const std::vector<std::string> lines = splitLines(readFile(path));
  EXPECT_EQ(lines.size(), 2u + 400u);
  int firsts = 0, seconds = 0;
  for (const std::string &line : lines) {
    if (line.find("] first ") != std::string::npos) ++firsts;
    if (line.find("] second ") != std::string::npos) ++seconds;
  }
  EXPECT_EQ(firsts, 200);
  EXPECT_EQ(seconds, 200);
}

}  // namespace
