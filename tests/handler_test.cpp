// Logging handles: creation and its probe of the log file, destruction, the
// options record, and the thread's last error value.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/logging.hpp"
#include "support/system.hpp"

namespace {

using namespace errorlog::test;

// A handle value no creation would return, to see that failures leave the
// caller's variable alone.
ErrorHandler sentinel() { return reinterpret_cast<ErrorHandler>(static_cast<std::uintptr_t>(0x5a5a5a50)); }

TEST(CreateErrorHandler, NullOptionsGiveASilentHandle) {
  StdoutCapture out;
  ScopedHandle h;
  ASSERT_EQ(createErrorHandler(&h, nullptr), ERRORLOG_OK);
  ASSERT_NE(h.handle, nullptr);
  EXPECT_EQ(logErrMsg(h, 1, "x"), ERRORLOG_OK);
  EXPECT_EQ(logInfoMsg(h, "x"), ERRORLOG_OK);
  EXPECT_EQ(out.finish(), "");
}

TEST(CreateErrorHandler, StartLineAtEveryLevel) {
  for (std::uint8_t level : {0, 1, 3, 255}) {
    StdoutCapture out;
    const TestLog log(true, nullptr, level, "lvl");
    ASSERT_EQ(log.status(), ERRORLOG_OK);
    const std::vector<std::string> lines = splitLines(out.finish());
    ASSERT_EQ(lines.size(), 1u) << "level " << int{level};
    EXPECT_EQ(messageOf(lines[0], "lvl", currentThreadId()), "Error Log started");
  }
}

TEST(CreateErrorHandler, ModuleNames) {
  struct Case {
    const char *given;
    const char *printed;
  };
  const Case kCases[] = {
      {nullptr, "NONAME"}, {"", ""}, {"abc", "abc"}, {"exactly8", "exactly8"}, {"ninechars", "ninechar"},
  };
  for (const auto &c : kCases) {
    StdoutCapture out;
    const TestLog log(true, nullptr, 0, c.given);
    ASSERT_EQ(log.status(), ERRORLOG_OK);
    const std::vector<std::string> lines = splitLines(out.finish());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(messageOf(lines[0], c.printed), "Error Log started");
  }
}

TEST(CreateErrorHandler, ThousandsOfCharactersOfModuleName) {
  const std::string module(5000, 'm');
  StdoutCapture out;
  const TestLog log(true, nullptr, 0, module.c_str());
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  EXPECT_EQ(messageOf(splitLines(out.finish()).at(0), "mmmmmmmm"), "Error Log started");
}

// A switch counts only when its byte is exactly 1.
TEST(CreateErrorHandler, SwitchBytesOtherThanOneAreOff) {
  TempDir dir;
  const std::string path = dir.file("log");
  for (std::uint8_t value : {0, 2, 3, 0x80, 0xFF}) {
    StdoutCapture out;
    ScopedHandle h;
    ErrorHandlerOptions o = options(false, path.c_str(), 3);
    o.logToConsole = value;
    o.logToFile = value;
    ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
    logErrMsg(h, 1, "x");
    EXPECT_EQ(out.finish(), "") << int{value};
    EXPECT_FALSE(fileExists(path)) << int{value};
  }
}

TEST(CreateErrorHandler, ReservedFieldsAndSizeLimitAreIgnored) {
  TempDir dir;
  const std::string path = dir.file("log");
  ErrorHandlerOptions o = options(false, path.c_str(), 3);
  o.reserved1 = 0xFF;
  o.logSizeLimit = 1;
  std::memset(o.reserved2, 0xAB, sizeof o.reserved2);
  o.reserved3 = reinterpret_cast<const void *>(static_cast<std::uintptr_t>(0xdeadbeef));
  ScopedHandle h;
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  for (int i = 0; i < 20; ++i) logInfoMsg(h, "line %d of a file that is never limited", i);
  EXPECT_EQ(splitLines(readFile(path)).size(), 21u);
}

TEST(CreateErrorHandler, FileOnlyHandleWritesTheFile) {
  StdoutCapture out;
  const TestLog log(false, "app.log", 0, "file");
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  EXPECT_EQ(out.finish(), "");
  const std::vector<std::string> lines = log.fileLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(messageOf(lines[0], "file"), "Error Log started");
}

TEST(CreateErrorHandler, FileSwitchWithoutPathIsNoFileAndNoError) {
  StdoutCapture out;
  ScopedHandle h;
  ErrorHandlerOptions o = options(true, nullptr, 2);
  o.logToFile = 1;
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  logInfoMsg(h, "still on the console");
  const std::vector<std::string> lines = splitLines(out.finish());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(messageOf(lines[1], "test"), "still on the console");
}

// A path as long as the handle can hold is accepted; one more character is
// refused before the file system is touched.
TEST(CreateErrorHandler, PathLengthLimit) {
  TempDir dir;
  const std::string base = dir.path() + "/";
  const std::string longest = base + std::string(255 - base.size(), 'p');
  const std::string tooLong = base + std::string(256 - base.size(), 'q');
  ASSERT_EQ(longest.size(), 255u);
  {
    ScopedHandle h;
    ErrorHandlerOptions o = options(false, longest.c_str(), 2);
    ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
    logInfoMsg(h, "second");
    EXPECT_EQ(splitLines(readFile(longest)).size(), 2u);
  }
  for (std::size_t length : {256u, 4096u}) {
    const std::string path = length == 256 ? tooLong : base + std::string(length - base.size(), 'r');
    StdoutCapture out;
    ErrorHandler h = sentinel();
    ErrorHandlerOptions o = options(true, path.c_str(), 2);
    EXPECT_EQ(createErrorHandler(&h, &o), ERRORLOG_PATH_TOO_LONG);
    EXPECT_EQ(h, sentinel());
    EXPECT_EQ(out.finish(), "");
    EXPECT_FALSE(fileExists(path.substr(0, 4000)));
  }
}

// The error numbers are the system's own for each failure; -1 stands for
// "whatever the thread's last error already held".
struct UnopenableCase {
  const char *name;
  const char *path;  // below the test's directory; null for the directory itself
  int error;
};

#if defined(_WIN32)
const UnopenableCase kUnopenable[] = {
    {"missing directory", "no/such/dir/log", 3},  // ERROR_PATH_NOT_FOUND
    {"a directory", nullptr, 5},                 // ERROR_ACCESS_DENIED
};
constexpr const char *kLineEnd = "\r\n";
#else
const UnopenableCase kUnopenable[] = {
    {"missing directory", "no/such/dir/log", ENOENT},
    {"a directory", nullptr, EISDIR},
    {"below a regular file", "plain/log", ENOTDIR},
};
constexpr const char *kLineEnd = "\n";
#endif

TEST(CreateErrorHandler, UnopenableFileIsReported) {
  TempDir dir;
  { std::ofstream(dir.file("plain")) << "x"; }
  for (const auto &c : kUnopenable) {
    SCOPED_TRACE(c.name);
    const std::string path = c.path != nullptr ? dir.file(c.path) : dir.path();
    StdoutCapture out;
    ErrorHandler h = sentinel();
    ErrorHandlerOptions o = options(false, path.c_str(), 3);
    setSystemError(0);
    EXPECT_EQ(createErrorHandler(&h, &o), ERRORLOG_OPERATION_FAILED);
    EXPECT_EQ(h, sentinel());
    // Printed whatever logToConsole says, without timestamp or tag.
    EXPECT_EQ(out.finish(), "createErrorHandler failed - (" + std::to_string(c.error) + ")" + kLineEnd);
  }
}

// An empty path cannot be opened either. On POSIX the open itself says so;
// on Windows the C runtime refuses it before any system call, so the number
// printed is what the thread's last error already held.
TEST(CreateErrorHandler, EmptyPathIsUnopenable) {
  StdoutCapture out;
  ErrorHandler h = sentinel();
  ErrorHandlerOptions o = options(false, "", 3);
  setSystemError(4321);
  EXPECT_EQ(createErrorHandler(&h, &o), ERRORLOG_OPERATION_FAILED);
  EXPECT_EQ(h, sentinel());
#if defined(_WIN32)
  const int expected = 4321;
#else
  const int expected = ENOENT;
#endif
  EXPECT_EQ(out.finish(), "createErrorHandler failed - (" + std::to_string(expected) + ")" + kLineEnd);
}

TEST(CreateErrorHandler, NullHandleAddressIsRefusedWithoutSideEffects) {
  TempDir dir;
  const std::string path = dir.file("log");
  StdoutCapture out;
  ErrorHandlerOptions o = options(true, path.c_str(), 3);
  EXPECT_EQ(createErrorHandler(nullptr, &o), ERRORLOG_INVALID_PARAMETER);
  EXPECT_EQ(out.finish(), "");
  EXPECT_FALSE(fileExists(path));
}

TEST(DestroyErrorHandler, ClearsTheVariableAndIsSafeTwice) {
  ErrorHandler h = nullptr;
  ASSERT_EQ(createErrorHandler(&h, nullptr), ERRORLOG_OK);
  EXPECT_EQ(destroyErrorHandler(&h), ERRORLOG_OK);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(destroyErrorHandler(&h), ERRORLOG_OK);
  EXPECT_EQ(destroyErrorHandler(nullptr), ERRORLOG_INVALID_PARAMETER);
}

TEST(ModifyErrorHandler, IsNotImplementedAndChangesNothing) {
  StdoutCapture out;
  const TestLog log(true, nullptr, 2, "mod");
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  ErrorHandlerOptions other = options(false, nullptr, 0, "other");
  EXPECT_EQ(modifyErrorHandler(log, &other), ERRORLOG_NOT_IMPLEMENTED);
  EXPECT_EQ(modifyErrorHandler(nullptr, nullptr), ERRORLOG_NOT_IMPLEMENTED);
  logInfoMsg(log, "unchanged");
  const std::vector<std::string> lines = splitLines(out.finish());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(messageOf(lines[1], "mod"), "unchanged");
}

// Every entry point leaves errno, and the system's last error value, as it
// found them, on success and on failure, so a caller can log first and
// report its own error afterwards.
TEST(LastError, EveryEntryPointKeepsErrno) {
  StdoutCapture out;
  const TestLog log(true, "log", 3);
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  const std::string bad = log.dir().file("missing/log");
  const ErrorHandlerOptions failing = options(true, bad.c_str(), 3);
  const std::uint8_t bytes[20] = {};

  struct Call {
    const char *name;
    std::function<void()> run;
  };
  const std::vector<Call> calls = {
      {"createErrorHandler", [&] { ScopedHandle other; createErrorHandler(&other, &log.options()); }},
      {"createErrorHandler failing", [&] { ErrorHandler other = nullptr; createErrorHandler(&other, &failing); }},
      {"logInfoMsg", [&] { logInfoMsg(log, "info %d", 1); }},
      {"logErrMsg", [&] { logErrMsg(log, 0x4030, "err"); }},
      {"logSysErrMsg", [&] { logSysErrMsg(log, "sys"); }},
      {"logDataMsg", [&] { logDataMsg(log, bytes, sizeof bytes, "data"); }},
      {"getErrorDescription", [&] { getErrorDescription(1); }},
  };
  for (const Call &call : calls) {
    errno = 1234;
#if defined(_WIN32)
    setSystemError(4321);  // on POSIX the two are one value
#endif
    call.run();
    EXPECT_EQ(errno, 1234) << call.name;
#if defined(_WIN32)
    EXPECT_EQ(systemError(), 4321) << call.name;
#endif
  }
}

}  // namespace
