// The C++ face: status codes as std::error_code. Built as C++17, the
// oldest standard the header promises.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "errorlog.hpp"

namespace {

TEST(ErrorCategory, MessagesAreTheDescriptions) {
  for (StatusCode code : {0x0u, 0x4030u, 0x45885202u, 0x112u, 0x80000000u, 0xFFFFFFFFu}) {
    const std::error_code error = errorlog::make_error_code(code);
    EXPECT_EQ(error.message(), getErrorDescription(code)) << std::hex << code;
    EXPECT_EQ(errorlog::status_of(error), code);
    EXPECT_STREQ(error.category().name(), "errorlog");
  }
}

TEST(ErrorCategory, SuccessIsNoError) {
  EXPECT_FALSE(errorlog::make_error_code(ERRORLOG_OK));
  EXPECT_TRUE(errorlog::make_error_code(ERRORLOG_INVALID_PARAMETER));
}

TEST(ErrorCategory, CodesCompareWithinTheCategoryOnly) {
  EXPECT_EQ(errorlog::make_error_code(1026), errorlog::make_error_code(1026));
  EXPECT_NE(errorlog::make_error_code(2), std::error_code(2, std::generic_category()));
}

// The lines a Logger wrote to its file, the timestamp and tag left out.
std::string messagesIn(const std::string &path) {
  std::ifstream file(path);
  std::string line, messages;
  while (std::getline(file, line)) {
    const std::size_t tagEnd = line.find("] ");
    messages += (tagEnd == std::string::npos ? line : line.substr(tagEnd + 2)) + "\n";
  }
  return messages;
}

ErrorHandlerOptions fileOptions(const std::string &path) {
  ErrorHandlerOptions options{};
  options.logToFile = 1;
  options.logLevel = 3;
  options.logFilePath = path.c_str();
  options.moduleName = "cpp";
  return options;
}

std::string tempPath(const char *name) { return ::testing::TempDir() + "errorlog-cpp-" + name; }

TEST(Logger, PassesThroughToEveryKindOfLine) {
  const std::string path = tempPath("kinds.log");
  std::remove(path.c_str());
  {
    const errorlog::Logger log(fileOptions(path));
    ASSERT_TRUE(log);
    ASSERT_EQ(log.status(), ERRORLOG_OK);
    EXPECT_EQ(log.info("100% as it stands"), ERRORLOG_OK);
    EXPECT_EQ(log.info("ld %d of %s", 3, "array"), ERRORLOG_OK);
    EXPECT_EQ(log.error(0x4030, "cannot open LD %d", 3), ERRORLOG_OK);
#if defined(_WIN32)
    ::SetLastError(2);
#else
    errno = 2;
#endif
    EXPECT_EQ(log.systemError("open"), ERRORLOG_OK);
    const unsigned char bytes[2] = {0xab, 0xcd};
    EXPECT_EQ(log.data(bytes, 2, "read"), ERRORLOG_OK);
  }
  // The system's text for error 2 is the platform's own; the rest is fixed.
  std::string messages = messagesIn(path);
  const std::string sysHead = "ERR open - syserr: (2) ";
  const std::size_t sys = messages.find(sysHead);
  ASSERT_NE(sys, std::string::npos) << messages;
  const std::size_t header = messages.find("read (DATA length 2)");
  ASSERT_NE(header, std::string::npos) << messages;
  messages.replace(sys + sysHead.size(), header - sys - sysHead.size(), "...\n");
  EXPECT_EQ(messages,
            "Error Log started\n"
            "100% as it stands\n"
            "ld 3 of array\n"
            "ERR cannot open LD 3 - (0x4030) logical drive not found\n"
            "ERR open - syserr: (2) ...\n"
            "read (DATA length 2)\n"
            "0000-0001: ab cd\n");
  std::remove(path.c_str());
}

TEST(Logger, MovesItsHandle) {
  const std::string path = tempPath("move.log");
  errorlog::Logger first(fileOptions(path));
  ASSERT_TRUE(first);
  errorlog::Logger second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(first.info("gone"), ERRORLOG_INVALID_PARAMETER);
  EXPECT_EQ(second.info("here"), ERRORLOG_OK);
  errorlog::Logger third(ErrorHandlerOptions{});
  third = std::move(second);
  EXPECT_TRUE(third);
  EXPECT_FALSE(second);
  std::remove(path.c_str());
}

TEST(Logger, ReportsAFailedCreation) {
  ErrorHandlerOptions options = fileOptions(std::string(300, 'x'));
  const std::string tooLong(300, 'x');
  options.logFilePath = tooLong.c_str();
  const errorlog::Logger log(options);
  EXPECT_FALSE(log);
  EXPECT_EQ(log.status(), ERRORLOG_PATH_TOO_LONG);
  EXPECT_EQ(log.error(1, "nowhere"), ERRORLOG_INVALID_PARAMETER);
}

}  // namespace
