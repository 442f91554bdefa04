// Message lines: the level gates, the layouts of each kind of line, both
// outputs, and lines that do not fit.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/logging.hpp"
#include "support/system.hpp"

namespace {

using namespace errorlog::test;

// A handle on the console and a log file whose creation line is already
// read, so each test sees only what its own calls print. Both outputs get
// the same lines, and neither ever holds a NUL byte.
class ConsoleLog : public testing::Test {
 protected:
  std::vector<std::string> run(std::uint8_t level, const std::function<void(ErrorHandler)> &calls) {
    StdoutCapture out;
    const TestLog log(true, "lines.log", level, "msg");
    EXPECT_EQ(log.status(), ERRORLOG_OK);
    calls(log);
    const std::string console = out.finish();
    const std::string file = log.fileText();
    EXPECT_EQ(console.find('\0'), std::string::npos) << "a NUL on the console";
    EXPECT_EQ(file.find('\0'), std::string::npos) << "a NUL in the file";
    std::vector<std::string> lines = splitLines(console);
    EXPECT_EQ(splitLines(file), lines);
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
  std::vector<std::string> messages(std::uint8_t level, const std::function<void(ErrorHandler)> &calls) {
    std::vector<std::string> result;
    // The empty line after a system text with a line end of its own is kept
    // as it is.
    for (const std::string &line : run(level, calls)) {
      result.push_back(line.empty() ? line : messageOf(line, "msg", currentThreadId()));
    }
    return result;
  }
};

TEST_F(ConsoleLog, LevelGates) {
  struct Case {
    std::uint8_t level;
    bool err, sys, info, data;
  };
  constexpr Case kCases[] = {
      {0, false, false, false, false}, {1, true, true, false, false}, {2, true, true, true, false},
      {3, true, true, true, true},     {4, true, true, true, true},   {255, true, true, true, true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "level " << int{c.level});
    std::vector<std::string> expected;
    if (c.err) expected.push_back("ERR e - (0x1) unknown error");
    if (c.sys) {
      for (const std::string &line : systemErrorLines("ERR s - syserr: (0) ", 0)) expected.push_back(line);
    }
    if (c.info) expected.push_back("i");
    if (c.data) expected.push_back("d (DATA length 0)");
    EXPECT_EQ(messages(c.level,
                       [](ErrorHandler h) {
                         EXPECT_EQ(logErrMsg(h, 1, "e"), ERRORLOG_OK);
                         setSystemError(0);
                         EXPECT_EQ(logSysErrMsg(h, "s"), ERRORLOG_OK);
                         EXPECT_EQ(logInfoMsg(h, "i"), ERRORLOG_OK);
                         EXPECT_EQ(logDataMsg(h, nullptr, 0, "d"), ERRORLOG_OK);
                       }),
              expected);
  }
}

TEST(MessageLines, NullHandleIsInvalidForEveryCall) {
  EXPECT_EQ(logInfoMsg(nullptr, "x"), ERRORLOG_INVALID_PARAMETER);
  EXPECT_EQ(logErrMsg(nullptr, 0, "x"), ERRORLOG_INVALID_PARAMETER);
  EXPECT_EQ(logSysErrMsg(nullptr, "x"), ERRORLOG_INVALID_PARAMETER);
  EXPECT_EQ(logDataMsg(nullptr, "x", 1, "x"), ERRORLOG_INVALID_PARAMETER);
}

// A handle without outputs does not even format: an argument that would
// crash if it were read goes unread.
TEST(MessageLines, NoOutputsFormatsNothing) {
  const TestLog log(false, nullptr, 3);
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  const char *poison = reinterpret_cast<const char *>(static_cast<std::uintptr_t>(1));
  EXPECT_EQ(logInfoMsg(log, "%s", poison), ERRORLOG_OK);
  EXPECT_EQ(logErrMsg(log, 1, "%s", poison), ERRORLOG_OK);
  EXPECT_EQ(logSysErrMsg(log, "%s", poison), ERRORLOG_OK);
  EXPECT_EQ(logDataMsg(log, poison, 16, "%s", poison), ERRORLOG_OK);
}

TEST_F(ConsoleLog, Layouts) {
  EXPECT_EQ(messages(3,
                     [](ErrorHandler h) {
                       logErrMsg(h, 0x4030, "cannot open LD %d", 3);
                       logErrMsg(h, 0x45885202, "rebuild start");
                       logErrMsg(h, 0, "done");
                       logErrMsg(h, 0xFFFFFFFF, "x");
                       logInfoMsg(h, "%s=%05.1f%%", "load", 42.25);
                       logInfoMsg(h, "%s", "100% as it stands");
                       logInfoMsg(h, "%s", "");
                       // The caller's text ends at its first NUL; the status
                       // part after it stays whole.
                       logInfoMsg(h, "nul%cafter", 0);
                       logInfoMsg(h, "%.*s|", 7, "bin\0\x01\x02\x03");
                       logErrMsg(h, 0x4030, "LD %d%c%s", 3, 0, "hidden");
                       logDataMsg(h, nullptr, 2, "read%cx", 0);
                     }),
            (std::vector<std::string>{
                "ERR cannot open LD 3 - (0x4030) logical drive not found",
                "ERR rebuild start - (0x45885202) rebuild is already running",
                "ERR done - (0x0) no error",
                "ERR x - (0xffffffff) request is pending",
                "load=042.2%",
                "100% as it stands",
                "",
                "nul",
                "bin|",
                "ERR LD 3 - (0x4030) logical drive not found",
                "read (DATA length 2)",
            }));
}

// The system's own text for the error, whatever it says; a value the
// system has no text for ends the line with the status part's space.
TEST_F(ConsoleLog, SystemErrorLines) {
  struct Case {
    int error;
    const char *text;
  };
  constexpr Case kCases[] = {{2, "open"}, {13, "access"}, {99999, "odd error"}, {-5, "negative"}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(messages(1,
                       [&](ErrorHandler h) {
                         setSystemError(c.error);
                         logSysErrMsg(h, "%s", c.text);
                       }),
              systemErrorLines(std::string("ERR ") + c.text + " - syserr: (" + std::to_string(c.error) + ") ",
                               c.error));
  }
}

// Console and file get the same line, console first; the auxiliary flags
// alone route nothing.
TEST(MessageOutputs, ConsoleAndFileGetTheSameLine) {
  StdoutCapture out;
  const TestLog log(true, "both.log", 2, "both");
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  logErrMsg(log, 0x4030, "cannot open LD 3");
  const std::string console = out.finish();
  EXPECT_EQ(console, log.fileText());
  ASSERT_EQ(splitLines(console).size(), 2u);
  EXPECT_EQ(messageOf(splitLines(console)[1], "both"), "ERR cannot open LD 3 - (0x4030) logical drive not found");
}

TEST(MessageOutputs, AuxiliaryFlagsRouteNothing) {
  TempDir dir;
  // Not "aux.log": AUX is a device name on Windows.
  const std::string path = dir.file("routes.log");
  for (int aux : {1, 2}) {
    StdoutCapture out;
    ScopedHandle h;
    ErrorHandlerOptions o = options(false, nullptr, 3);
    o.logFilePath = path.c_str();
    (aux == 1 ? o.logToAux1 : o.logToAux2) = 1;
    ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
    EXPECT_EQ(logInfoMsg(h, "nowhere"), ERRORLOG_OK);
    EXPECT_EQ(logErrMsg(h, 1, "nowhere"), ERRORLOG_OK);
    EXPECT_EQ(logDataMsg(h, "abc", 3, "nowhere"), ERRORLOG_OK);
    EXPECT_EQ(out.finish(), "");
    EXPECT_FALSE(fileExists(path));
  }
}

TEST(MessageOutputs, DeletedLogFileIsRecreated) {
  const TestLog log(false, "gone.log", 2, "del");
  ASSERT_EQ(log.status(), ERRORLOG_OK);
  logInfoMsg(log, "first");
  ASSERT_EQ(std::remove(log.path().c_str()), 0);
  logInfoMsg(log, "second");
  const std::vector<std::string> lines = log.fileLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(messageOf(lines[0], "del"), "second");
}

// The timestamp is local time, month first, taken while the call runs.
TEST(MessageOutputs, TimestampIsLocalTimeMonthFirst) {
  // A zone far from UTC, so local time and UTC disagree on the hour.
  const ScopedTimeZone zone("XYZ-9");
  auto stamp = localTimestamp;
  StdoutCapture out;
  const std::time_t before = std::time(nullptr);
  {
    const TestLog log(true, nullptr, 0);
    ASSERT_EQ(log.status(), ERRORLOG_OK);
  }
  const std::time_t after = std::time(nullptr);
  const std::string printed = out.finish().substr(0, 19);
  bool matched = false;
  for (std::time_t t = before; t <= after; ++t) matched = matched || printed == stamp(t);
  EXPECT_TRUE(matched) << printed << " is not local time between " << stamp(before) << " and " << stamp(after);
}

// Lines are at most 255 characters. What gives way is the caller's text,
// marked with "...", never the status part after it.
class LongLines : public ConsoleLog {
 protected:
  // The length of the timestamp and tag in front of every message.
  std::size_t prefixLength() {
    const std::vector<std::string> lines = run(3, [](ErrorHandler h) { logInfoMsg(h, "x"); });
    return lines.at(0).size() - 1;
  }
};

TEST_F(LongLines, CallerTextIsCutAndMarked) {
  const std::size_t prefix = prefixLength();
  const std::size_t room = 255 - prefix;
  struct Case {
    std::size_t textLength;
    bool cut;
  };
  const Case kCases[] = {{room - 1, false}, {room, false}, {room + 1, true}, {1000, true}, {1 << 20, true}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "text of " << c.textLength);
    const std::string text(c.textLength, 'a');
    const std::vector<std::string> lines = run(3, [&](ErrorHandler h) { logInfoMsg(h, "%s", text.c_str()); });
    ASSERT_EQ(lines.size(), 1u);
    const std::string message = messageOf(lines[0], "msg");
    EXPECT_EQ(lines[0].size(), prefix + std::min(c.textLength, room));
    EXPECT_EQ(message, c.cut ? std::string(room - 3, 'a') + "..." : text);
  }
}

TEST_F(LongLines, StatusPartSurvivesWhole) {
  const std::string text(400, 'b');
  const std::vector<std::string> lines = run(3, [&](ErrorHandler h) {
    logErrMsg(h, 0x45885202, "%s", text.c_str());
    logDataMsg(h, nullptr, 123456, "%s", text.c_str());
  });
  ASSERT_EQ(lines.size(), 2u);
  const char *kEnds[] = {
      "... - (0x45885202) rebuild is already running",
      "... (DATA length 123456)",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), 255u) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(kEnds[i])) << lines[i];
  }
  // The system's text stays whole too, and the caller's text makes room.
  const std::vector<std::string> sys = run(3, [&](ErrorHandler h) {
    setSystemError(13);
    logSysErrMsg(h, "%s", text.c_str());
  });
  const std::vector<std::string> expected = systemErrorLines("... - syserr: (13) ", 13);
  ASSERT_EQ(sys.size(), expected.size());
  EXPECT_TRUE(sys[0].ends_with(expected[0])) << sys[0];
#if !defined(_WIN32)
  EXPECT_EQ(sys[0].size(), 255u);  // on Windows the text's own line end counts too
#endif

  // The longest description of all.
  const std::string longest = run(3, [&](ErrorHandler h) {
    logErrMsg(h, 0x4C8C5702, "%s", text.c_str());
  }).at(0);
  EXPECT_EQ(longest.size(), 255u);
  EXPECT_NE(longest.find("bbb... - (0x4c8c5702) initialization is running on the specified logical drive or on "
                         "another logical drive of the same array"),
            std::string::npos);
}

// Many arguments, wide conversions and embedded line feeds all stay within
// the line.
TEST_F(LongLines, FormatsThatGrowStayBounded) {
  const std::vector<std::string> lines = run(3, [](ErrorHandler h) {
    logInfoMsg(h, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", 1,
               2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
               30);
    logInfoMsg(h, "%300d|", 5);
    logErrMsg(h, 1, "%-500s|", "left");
  });
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(messageOf(lines[0], "msg"),
            "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30");
  EXPECT_EQ(lines[1].size(), 255u);
  EXPECT_EQ(lines[1].substr(252), "...");
  EXPECT_EQ(lines[2].size(), 255u);
  EXPECT_TRUE(lines[2].ends_with("... - (0x1) unknown error")) << lines[2];
}

}  // namespace
