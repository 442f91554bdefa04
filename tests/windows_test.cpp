// What only Windows shows: text-mode line ends, the system's own message
// texts with their line ends, the kernel's identifiers and error values, and
// the formats whose arguments not every caller passes alike.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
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
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                        0, text, sizeof text, nullptr);
  return std::string(text, length);
}

// In text mode every line feed becomes CR LF, in the file and on the
// console alike.
TEST(WindowsLines, EndInCarriageReturnLineFeed) {
  StdoutCapture out;
  const TestLog log(true, "crlf.log", 3, "crlf");
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  logErrMsg(log, 0x4030, "cannot open LD %d", 3);
  logDataMsg(log, "ab", 2, "two");
  const std::string file = log.fileText();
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
// is followed by an empty one. A text with an insert (193, "%1 is not a
// valid Win32 application.") keeps the insert as it stands.
TEST(WindowsLines, SystemTextKeepsItsLineEnd) {
  struct Case {
    DWORD error;
    const char *number;
    const char *insert;  // what the text must hold, or null
  };
  constexpr Case kCases[] = {
      {ERROR_FILE_NOT_FOUND, "2", nullptr},
      {ERROR_BAD_EXE_FORMAT, "193", "%1"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.number);
    const TestLog log(false, "sys.log", 1, "sys");
    ASSERT_EQ(log.status(), ERRORLOG_OK);
    ::SetLastError(c.error);
    logSysErrMsg(log, "open");
    const std::string text = formatMessage(c.error);
    ASSERT_TRUE(text.ends_with("\r\n")) << text;
    if (c.insert != nullptr) {
      EXPECT_NE(text.find(c.insert), std::string::npos) << text;
    }
    // Text mode turns the text's own "\n" into CR LF too, after its CR.
    std::string expected = text.substr(0, text.size() - 1) + "\r\n";
    expected = "ERR open - syserr: (" + std::string(c.number) + ") " + expected + "\r\n";
    const std::string file = log.fileText();
    ASSERT_TRUE(file.ends_with(expected)) << file;
    const std::vector<std::string> lines = splitLines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "");
  }
}

TEST(WindowsLines, IdentifiersAreTheKernels) {
  StdoutCapture out;
  const TestLog log(true, nullptr, 2, "ids");
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  DWORD other = 0;
  std::thread([&] {
    other = ::GetCurrentThreadId();
    logInfoMsg(log, "other");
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

// The library's formatter reads a long double as the 80-bit type, passed by
// reference, as MinGW passes it; a caller built with Visual C++ passes a
// 64-bit double by value, whose bits the formatter would take for an
// address. So a format with an L conversion reads no argument, from either
// kind of caller, and is logged as it stands, by all four calls; every other
// conversion is formatted by the C99 formatter.
TEST(WindowsFormats, LongDoubleConversionsAreLoggedAsWritten) {
  // What a Visual C++ caller passes for a long double.
  const double visualCxxLongDouble = 1.5;
  struct Case {
    const char *name;
    std::function<void(ErrorHandler)> log;
    std::string expected;
  };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  const Case cases[] = {
      {"%Lf", [&](ErrorHandler h) { logInfoMsg(h, "%Lf", visualCxxLongDouble); }, "%Lf"},
      {"%Lg among other conversions", [&](ErrorHandler h) { logInfoMsg(h, "LD %d at %.3Lg", 3, visualCxxLongDouble); },
       "LD %d at %.3Lg"},
      {"%*Lf", [&](ErrorHandler h) { logInfoMsg(h, "%*Lf", 8, visualCxxLongDouble); }, "%*Lf"},
      {"%Le from MinGW", [](ErrorHandler h) { logInfoMsg(h, "%Le", 1.5L); }, "%Le"},
      {"logErrMsg", [&](ErrorHandler h) { logErrMsg(h, 0x4030, "%LF", visualCxxLongDouble); },
       "ERR %LF - (0x4030) logical drive not found"},
      {"logSysErrMsg",
       [&](ErrorHandler h) {
         ::SetLastError(ERROR_FILE_NOT_FOUND);
         logSysErrMsg(h, "%La", visualCxxLongDouble);
       },
       systemErrorLines("ERR %La - syserr: (2) ", ERROR_FILE_NOT_FOUND)[0]},
      {"logDataMsg", [&](ErrorHandler h) { logDataMsg(h, "ab", 2, "%LG", visualCxxLongDouble); },
       "%LG (DATA length 2)"},
      {"%%L is no conversion", [](ErrorHandler h) { logInfoMsg(h, "100%%Lf %s", "done"); }, "100%Lf done"},
      {"C99 conversions",
       [](ErrorHandler h) { logInfoMsg(h, "%.2f %zu %lld %hhd %jd", 1.5, SIZE_MAX, LLONG_MIN, 257, INTMAX_MAX); },
       "1.50 18446744073709551615 -9223372036854775808 1 9223372036854775807"},
  };
#pragma GCC diagnostic pop
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TestLog log(false, "formats.log", 3, "fmt");
    ASSERT_EQ(log.status(), ERRORLOG_OK);
    c.log(log);
    const std::vector<std::string> lines = log.fileLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(messageOf(lines[1], "fmt"), c.expected);
  }

  // A format too long for its line is cut and marked like formatted text.
  const TestLog log(false, "long.log", 2, "fmt");
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  const std::string format = "%Lf" + std::string(300, 'x');
  logInfoMsg(log, format.c_str(), 1.5L);
  const std::vector<std::string> lines = log.fileLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].size(), 255u);
  const std::string message = messageOf(lines[1], "fmt");
  ASSERT_GT(message.size(), 6u);
  EXPECT_EQ(message, "%Lf" + std::string(message.size() - 6, 'x') + "...");
}

}  // namespace
