// Faults users meet: a log file moved, truncated, deleted or made
// unwritable under a running program, its directory removed, a full disk,
// standard output closed or full, a FIFO at the log path. Each call returns
// what it always returns, what can still be written is written, no call
// waits on a reader, and the process goes on. No call leaves a descriptor
// open, and none leaks into child processes. A file-size limit is the one
// fault whose signal the library leaves to the caller. A write the kernel
// takes only in part (a full file system, a file-size limit) leaves its
// front in the file, and the reader reads the next line glued onto it as
// that torn front and a whole line.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/fault_writer.hpp"
#include "support/json_field.hpp"
#include "support/logging.hpp"
#include "support/stress_lines.hpp"
#include "support/subprocess.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;

// The messages in text, in order.
std::vector<std::string> messagesIn(const std::string &text) {
  std::vector<std::string> messages;
  for (const std::string &line : splitLines(text)) messages.push_back(messageOf(line, "fault"));
  return messages;
}

// The message of a line another process wrote, after checking every byte
// before it: a timestamp of two-digit fields and a four-digit year, then
// " [module:pid:tid] ". Empty when the line does not have that shape.
std::string messageFrom(const std::string &line, const std::string &module) {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, prefix = 0;
  long pid = 0, tid = 0;
  char tag[16] = {};
  if (std::sscanf(line.c_str(), "%2d/%2d/%4d %2d:%2d:%2d [%15[^:]:%ld:%ld] %n", &month, &day, &year, &hour, &minute,
                  &second, tag, &pid, &tid, &prefix) != 9 ||
      prefix == 0 || module != tag) {
    return "";
  }
  char head[64];
  std::snprintf(head, sizeof head, "%02d/%02d/%04d %02d:%02d:%02d [%s:%ld:%ld] ", month, day, year, hour, minute,
                second, tag, pid, tid);
  if (line.compare(0, static_cast<std::size_t>(prefix), head) != 0) return "";
  return line.substr(static_cast<std::size_t>(prefix));
}

// The kind and the text (or, for a torn line, the raw front) of each record
// errorlog parse reads from the file at path.
std::vector<std::pair<std::string, std::string>> parsedRecords(const std::string &path) {
  const ProcessResult result = tool({"parse", path});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::pair<std::string, std::string>> records;
  for (const std::string &object : splitLines(result.out)) {
    const std::string kind = field(object, "kind");
    records.emplace_back(kind, field(object, kind == "\"torn\"" ? "raw" : "text"));
  }
  return records;
}

// A handle logging to the console and to a file in a fresh directory; each
// test does something to the file between lines.
class FileFault : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("app.log");
    ErrorHandlerOptions o = options(true, path_.c_str(), 2, "fault");
    capture_ = std::make_unique<StdoutCapture>();
    ASSERT_EQ(createErrorHandler(&handle_, &o), ERRORLOG_OK);
  }
  void TearDown() override { destroyErrorHandler(&handle_); }

  StatusCode log(const char *text) { return logInfoMsg(handle_, "%s", text); }
  std::vector<std::string> console() { return messagesIn(capture_->finish()); }

  TempDir dir_;
  std::string path_;
  ErrorHandler handle_ = nullptr;
  std::unique_ptr<StdoutCapture> capture_;
};

TEST_F(FileFault, MovedBetweenLines) {
  ASSERT_EQ(log("before"), ERRORLOG_OK);
  const std::string moved = dir_.file("app.log.1");
  ASSERT_EQ(std::rename(path_.c_str(), moved.c_str()), 0);
  ASSERT_EQ(log("after"), ERRORLOG_OK);
  EXPECT_EQ(messagesIn(readFile(moved)), (std::vector<std::string>{"Error Log started", "before"}));
  EXPECT_EQ(messagesIn(readFile(path_)), std::vector<std::string>{"after"});
}

TEST_F(FileFault, TruncatedBetweenLines) {
  ASSERT_EQ(log("before"), ERRORLOG_OK);
  std::filesystem::resize_file(path_, 0);
  ASSERT_EQ(log("after"), ERRORLOG_OK);
  // Appended at the new end, not at the old offset: no hole of zeros.
  EXPECT_EQ(messagesIn(readFile(path_)), std::vector<std::string>{"after"});
}

TEST_F(FileFault, DirectoryRemovedThenRestored) {
  std::filesystem::remove_all(dir_.path());
  EXPECT_EQ(log("lost from the file"), ERRORLOG_OK);
  std::filesystem::create_directory(dir_.path());
  EXPECT_EQ(log("back"), ERRORLOG_OK);
  EXPECT_EQ(messagesIn(readFile(path_)), std::vector<std::string>{"back"});
  EXPECT_EQ(console(), (std::vector<std::string>{"Error Log started", "lost from the file", "back"}));
}

TEST_F(FileFault, ReplacedByADirectory) {
  ASSERT_EQ(std::remove(path_.c_str()), 0);
  std::filesystem::create_directory(path_);
  EXPECT_EQ(log("nowhere on disk"), ERRORLOG_OK);
  EXPECT_EQ(console(), (std::vector<std::string>{"Error Log started", "nowhere on disk"}));
}

// Permissions do not stop root, so the file is made immutable instead
// where the file system allows it.
TEST_F(FileFault, MadeUnwritable) {
  const int fd = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (!immutable) {
    ::close(fd);
    GTEST_SKIP() << "this file system or user cannot make a file immutable";
  }
  const StatusCode status = log("refused by the file");
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_EQ(status, ERRORLOG_OK);
  EXPECT_EQ(messagesIn(readFile(path_)), std::vector<std::string>{"Error Log started"});
  EXPECT_EQ(console(), (std::vector<std::string>{"Error Log started", "refused by the file"}));
}

// A log file whose writes fail: the file copy is dropped, the console copy
// goes out, and the call still returns 0.
TEST(OutputFault, LogFileOnAFullDevice) {
  StdoutCapture out;
  ScopedHandle h;
  ErrorHandlerOptions o = options(true, "/dev/full", 2, "fault");
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  EXPECT_EQ(logInfoMsg(h, "disk full"), ERRORLOG_OK);
  EXPECT_EQ(messagesIn(out.finish()), (std::vector<std::string>{"Error Log started", "disk full"}));
}

// Standard output closed, or full: the console copy is lost, the file copy
// is written, and the call returns 0.
TEST(OutputFault, StandardOutputClosedOrFull) {
  for (const char *target : {"closed", "/dev/full"}) {
    SCOPED_TRACE(target);
    TempDir dir;
    const std::string path = dir.file("app.log");
    ScopedHandle h;
    ErrorHandlerOptions o = options(true, path.c_str(), 2, "fault");
    std::fflush(stdout);
    const int saved = ::dup(1);
    if (std::string(target) == "closed") {
      ::close(1);
    } else {
      const int full = ::open(target, O_WRONLY);
      ::dup2(full, 1);
      ::close(full);
    }
    const StatusCode created = createErrorHandler(&h, &o);
    const StatusCode logged = logErrMsg(h, 0x4030, "console is gone");
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::clearerr(stdout);
    EXPECT_EQ(created, ERRORLOG_OK);
    EXPECT_EQ(logged, ERRORLOG_OK);
    EXPECT_EQ(messagesIn(readFile(path)),
              (std::vector<std::string>{"Error Log started", "ERR console is gone - (0x4030) logical drive not found"}));
  }
}

// The text of stress line number of a writer of this file's fault writer.
std::string stressMessage(const char *format, int a, int b, int c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c);
  return std::string(text) + " " + kStressTail;
}

// Standard output closed at a varying moment while 8 threads log to the
// console and to a file, hundreds of times over. At that moment a thread
// opening the file may get descriptor 1 until it moves it, and no console
// line of another thread may go into it. Every byte of every run's file is
// checked, and of the console lines that went out before the close: each
// line whole, and none twice.
TEST(StandardStreams, OutputClosedWhileThreadsLogDuplicatesNoLine) {
  constexpr int kRuns = 400;
  constexpr int kWriters = 8;
  constexpr int kLines = 8;
  TempDir dir;
  const std::string path = dir.file("closed.log");
  const ProcessResult result = faultWriter(
      {"close-stdout", std::to_string(kRuns), path, std::to_string(kWriters), std::to_string(kLines)});
  ASSERT_EQ(endingOf(result), "ended: exit 0") << result.err;

  std::set<std::string> everyRun;
  int duplicated = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::set<std::string> wanted{"Error Log started"};
    for (int writer = 0; writer < kWriters; ++writer) {
      for (int line = 0; line < kLines; ++line) {
        wanted.insert(stressMessage("ERR run %03d writer %d line %03d", run, writer, line));
      }
    }
    const std::string text = readFile(path + "." + std::to_string(run));
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    std::map<std::string, int> seen;
    for (const std::string &line : splitLines(text)) {
      const std::string message = messageFrom(line, "closed");
      ASSERT_EQ(wanted.count(message), 1u) << line;
      if (++seen[message] == 2) ++duplicated;
    }
    EXPECT_EQ(seen.size(), wanted.size());
    everyRun.insert(wanted.begin(), wanted.end());
  }
  EXPECT_EQ(duplicated, 0) << "lines in a file twice, over " << kRuns << " runs";

  std::map<std::string, int> console;
  for (const std::string &line : splitLines(result.out)) {
    const std::string message = messageFrom(line, "closed");
    ASSERT_EQ(everyRun.count(message), 1u) << line;
    if (message != "Error Log started") {
      EXPECT_EQ(++console[message], 1) << line;
    }
  }
}

// A log file that lands on a closed descriptor 1 is close-on-exec there,
// and console lines are not written to it; a standard output that its
// program made close-on-exec is still standard output and gets them, as
// every other does.
TEST(StandardStreams, OutputMadeCloseOnExecGetsItsLines) {
  TempDir dir;
  const std::string path = dir.file("app.log");
  StdoutCapture out;
  ASSERT_EQ(::fcntl(STDOUT_FILENO, F_SETFD, FD_CLOEXEC), 0);
  ScopedHandle h;
  ErrorHandlerOptions o = options(true, path.c_str(), 2, "fault");
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  EXPECT_EQ(logInfoMsg(h, "still the console"), ERRORLOG_OK);
  const std::vector<std::string> expected{"Error Log started", "still the console"};
  EXPECT_EQ(messagesIn(out.finish()), expected);
  EXPECT_EQ(messagesIn(readFile(path)), expected);
}

// A program that drops standard error should open it on /dev/null, as
// daemon(3) does, rather than close it. Closed, the number is free, the
// log file takes it for a moment at every line, and what the program
// writes to descriptor 2 in that moment lands in the log file. On
// /dev/null, the diagnostics a program writes there without pause while
// another thread logs never reach the log file, which holds its lines alone.
TEST(StandardStreams, ErrorOnDevNullKeepsDiagnosticsOutOfTheLog) {
  constexpr int kLines = 2000;
  TempDir dir;
  const std::string path = dir.file("diag.log");
  const ProcessResult result = faultWriter({"stderr-diagnostics", "devnull", path, std::to_string(kLines)});
  ASSERT_EQ(endingOf(result), "ended: exit 0") << result.err;
  long diagnostics = 0;
  ASSERT_EQ(std::sscanf(result.out.c_str(), "diagnostics %ld", &diagnostics), 1) << result.out;
  EXPECT_GT(diagnostics, 0);

  const std::string text = readFile(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines) + 1);
  EXPECT_EQ(messageFrom(lines[0], "diag"), "Error Log started");
  for (int i = 0; i < kLines; ++i) {
    ASSERT_EQ(messageFrom(lines[static_cast<std::size_t>(i) + 1], "diag"),
              stressMessage("ERR writer %03d line %04d", 0, i));
  }
}

// A symbolic link at the log path is followed: callers point a fixed path
// at the file of the day. That is why log files belong in a directory only
// their writer can write to.
TEST(LogPath, SymbolicLinkIsFollowed) {
  TempDir dir;
  const std::string target = dir.file("app-1.log");
  const std::string link = dir.file("current.log");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ScopedHandle h;
  ErrorHandlerOptions o = options(false, link.c_str(), 2, "fault");
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  EXPECT_EQ(logInfoMsg(h, "through the link"), ERRORLOG_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(messagesIn(readFile(target)), (std::vector<std::string>{"Error Log started", "through the link"}));
}

std::vector<std::string> openDescriptors() {
  std::vector<std::string> fds;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    fds.push_back(entry.path().filename().string() + " " + std::filesystem::read_symlink(entry, ignored).string());
  }
  std::sort(fds.begin(), fds.end());
  return fds;
}

// Every call, succeeding or failing, leaves the same descriptors open as it
// found.
TEST(Descriptors, NoCallLeavesOneOpen) {
  TempDir dir;
  const std::string good = dir.file("app.log");
  const std::string bad = dir.file("missing/app.log");
  StdoutCapture out;
  const std::vector<std::string> before = openDescriptors();
  for (int i = 0; i < 50; ++i) {
    ErrorHandler h = nullptr;
    ErrorHandlerOptions o = options(true, good.c_str(), 3, "fault");
    ErrorHandlerOptions failing = options(true, bad.c_str(), 3, "fault");
    ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
    logInfoMsg(h, "info");
    logErrMsg(h, 1, "err");
    logSysErrMsg(h, "sys");
    logDataMsg(h, "0123456789abcdefXYZ", 19, "data");
    destroyErrorHandler(&h);
    ASSERT_EQ(createErrorHandler(&h, &failing), ERRORLOG_OPERATION_FAILED);
  }
  EXPECT_EQ(openDescriptors(), before);
}

// The log file's descriptor is close-on-exec, so a child started while a
// line is being written does not inherit it: a writer logs without pause
// while the process catches its descriptor open, reads its flags, and
// starts children that list theirs. With standard input closed the open
// returns 0 and the descriptor is moved above 2, close-on-exec still.
TEST(Descriptors, LogFileIsNotInherited) {
  for (const char *closed : {"-1", "0"}) {
    SCOPED_TRACE(std::string("closed descriptor ") + closed);
    TempDir dir;
    const std::string path = dir.file("app.log");
    const ProcessResult result = faultWriter({"cloexec", closed, path});
    ASSERT_EQ(endingOf(result), "ended: exit 0") << result.err;
    int sightings = 0, inheritable = -1;
    ASSERT_EQ(std::sscanf(result.err.c_str(), "sightings %d, inheritable %d", &sightings, &inheritable), 2)
        << result.err;
    EXPECT_GT(sightings, 0) << "the library's descriptor was never seen open";
    EXPECT_EQ(inheritable, 0);
    EXPECT_NE(result.out.find(" -> "), std::string::npos) << "no child listed its descriptors";
    EXPECT_EQ(result.out.find(path), std::string::npos) << result.out;
  }
}

// A FIFO at the log path never holds the caller: each case runs in a child
// with a time limit, and a child stuck in open or write ends by SIGALRM.
class FifoLogPath : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0); }

  TempDir dir_;
  std::string fifo_ = dir_.file("fifo");
};

// Without a reader, creation fails at once with the system's reason.
TEST_F(FifoLogPath, WithoutAReaderCreationFails) {
  const ProcessResult result = faultWriter({"fifo-no-reader", fifo_});
  EXPECT_EQ(endingOf(result), "ended: exit 0") << result.err;
  EXPECT_EQ(result.out, "createErrorHandler failed - (" + std::to_string(ENXIO) + ")\nreturned 261\n");
}

// A reader that stops reading: once the FIFO is full every further line is
// dropped at once; the lines it holds are whole and in order, the first
// ones written. A line is shorter than PIPE_BUF, so none goes in by half.
TEST_F(FifoLogPath, StalledReaderDropsLines) {
  constexpr int kLines = 3000;  // far more than a FIFO's 64 KiB hold
  const ProcessResult result = faultWriter({"fifo-stalled", fifo_, std::to_string(kLines)});
  ASSERT_EQ(endingOf(result), "ended: exit 0") << result.err;
  EXPECT_NE(result.err.find("failed calls: 0\n"), std::string::npos) << result.err;
  ASSERT_FALSE(result.out.empty());
  EXPECT_EQ(result.out.back(), '\n') << "the FIFO ends in a partial line";
  const std::vector<std::string> lines = splitLines(result.out);
  ASSERT_LT(lines.size(), static_cast<std::size_t>(kLines));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int prefix = 0;
    std::sscanf(lines[i].c_str(), "%*2d/%*2d/%*4d %*2d:%*2d:%*2d [stalled:%*d:%*d] %n", &prefix);
    ASSERT_GT(prefix, 0) << lines[i];
    const std::string message = lines[i].substr(static_cast<std::size_t>(prefix));
    if (i == 0) {
      EXPECT_EQ(message, "Error Log started");
      continue;
    }
    char expected[160];
    std::snprintf(expected, sizeof expected, "ERR writer 000 line %04zu %s", i - 1, kStressTail);
    ASSERT_EQ(message, expected);
  }
}

// A reader that has gone: later lines are dropped and the call returns 0,
// and no line kills the process with SIGPIPE, also when the reader leaves
// between the library's open and its write.
TEST_F(FifoLogPath, ReaderGoneDropsLinesQuietly) {
  const ProcessResult result = faultWriter({"fifo-reader-gone", fifo_, "20000"});
  ASSERT_EQ(endingOf(result), "ended: exit 0") << result.err;
  EXPECT_NE(result.err.find("failed calls: 0\n"), std::string::npos) << result.err;
  const std::vector<std::string> lines = splitLines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_NE(lines[0].find("] Error Log started"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("] while read"), std::string::npos) << lines[1];
}

// A file-size limit (ulimit -f) is the kernel's, and the library leaves its
// signal alone: the line that crosses the limit is cut at it, since the
// kernel writes what fits. With SIGXFSZ ignored, every later line is
// dropped and the calls return 0; by default the signal ends the process.
TEST(FileSizeLimit, CutsTheCrossingLineThenDropsOrEnds) {
  constexpr int kLimit = 1000;
  constexpr int kLines = 20;  // about 120 bytes each
  for (const char *disposition : {"ignore", "default"}) {
    SCOPED_TRACE(disposition);
    TempDir dir;
    const std::string path = dir.file("app.log");
    const ProcessResult result =
        faultWriter({"fsize", path, std::to_string(kLimit), disposition, std::to_string(kLines)});
    const bool ignored = std::string(disposition) == "ignore";
    EXPECT_EQ(endingOf(result), ignored ? "ended: exit 0" : "ended: signal " + std::to_string(SIGXFSZ)) << result.err;

    // Whole lines up to the limit, then the start of the line that crossed it.
    const std::string text = readFile(path);
    ASSERT_EQ(text.size(), static_cast<std::size_t>(kLimit));
    const std::size_t end = text.rfind('\n') + 1;
    const std::vector<std::string> whole = splitLines(text.substr(0, end));
    const std::string cut = text.substr(end);
    ASSERT_GE(whole.size(), 2u) << text;
    ASSERT_FALSE(cut.empty()) << "the limit fell on a line end";
    for (std::size_t i = 1; i < whole.size(); ++i) {
      EXPECT_NE(whole[i].find(kStressTail), std::string::npos) << whole[i];
    }
    // The crossing line's start: after its timestamp, the tag of the lines
    // before it, as far as it goes.
    const std::string &last = whole.back();
    ASSERT_LT(cut.size(), last.size());
    const std::size_t tagEnd = last.find("] ") + 2;
    for (std::size_t i = 19; i < std::min(cut.size(), tagEnd); ++i) EXPECT_EQ(cut[i], last[i]) << cut;

    // Every call that came back returned 0: all of them with the signal
    // ignored, those before the crossing line without.
    const std::vector<std::string> returned = splitLines(result.out);
    EXPECT_EQ(returned.size(), ignored ? static_cast<std::size_t>(kLines) : whole.size() - 1);
    for (const std::string &line : returned) EXPECT_EQ(line, "returned 0");
  }
}

// Whether front is the start of line, but for the digits of the timestamp,
// which may differ between two lines.
bool isFrontOf(const std::string &front, const std::string &line) {
  if (front.size() >= line.size()) return false;
  for (std::size_t i = 0; i < front.size(); ++i) {
    const bool digits = i < 19 && std::isdigit(static_cast<unsigned char>(front[i])) != 0 &&
                        std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (!digits && front[i] != line[i]) return false;
  }
  return true;
}

// The fault writers' files: whole stress lines numbered from 0 after the
// creation line, then the front of the next one, then a whole line with
// last as its message. Returns where that front starts, npos (with a
// failure) when the file is not so.
std::size_t expectFrontThenGluedLine(const std::string &text, const std::string &module, const std::string &last) {
  const std::size_t lastLine = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
  EXPECT_NE(lastLine, std::string::npos) << text;
  if (lastLine == std::string::npos) return lastLine;
  const std::vector<std::string> whole = splitLines(text.substr(0, lastLine + 1));
  EXPECT_GE(whole.size(), 2u);
  if (whole.size() < 2) return std::string::npos;
  EXPECT_EQ(messageFrom(whole[0], module), "Error Log started");
  for (std::size_t i = 1; i < whole.size(); ++i) {
    EXPECT_EQ(messageFrom(whole[i], module), stressMessage("ERR writer %03d line %04d", 0, static_cast<int>(i) - 1));
  }
  const std::string glued = text.substr(lastLine + 1);
  EXPECT_EQ(glued.back(), '\n');
  const std::string tag = " [" + module + ":";
  const std::size_t tagAt = glued.rfind(tag);
  EXPECT_NE(tagAt, std::string::npos) << glued;
  if (tagAt == std::string::npos || tagAt < 19) return std::string::npos;
  const std::size_t gluedAt = tagAt - 19;
  EXPECT_EQ(messageFrom(glued.substr(gluedAt, glued.size() - gluedAt - 1), module), last) << glued;
  // The front is the next stress line's, as the line before it has its
  // head.
  const std::string &before = whole.back();
  const std::string next = before.substr(0, before.size() - messageFrom(before, module).size()) +
                           stressMessage("ERR writer %03d line %04d", 0, static_cast<int>(whole.size()) - 1);
  EXPECT_TRUE(isFrontOf(glued.substr(0, gluedAt), next)) << glued;
  return lastLine + 1;
}

// What errorlog parse makes of the end of such a file: a torn record holding
// the front, then the glued line as a whole line, and no other problem.
void expectReadAsTornThenWhole(const std::string &path, const std::string &front, const std::string &last) {
  const auto records = parsedRecords(path);
  ASSERT_GE(records.size(), 3u);
  const std::size_t n = records.size();
  EXPECT_EQ(records[n - 2], (std::pair<std::string, std::string>{"\"torn\"", "\"" + front + "\""}));
  EXPECT_EQ(records[n - 1], (std::pair<std::string, std::string>{"\"info\"", "\"" + last + "\""}));
  for (std::size_t i = 0; i + 2 < n; ++i) {
    EXPECT_TRUE(records[i].first == "\"start\"" || records[i].first == "\"err\"") << records[i].first;
  }
}

// Once the limit is raised, the next line is glued onto the front the
// crossing line left. Limits are set in blocks (ulimit -f counts 1024
// bytes in bash, 512 in dash; systemd's LimitFSIZE= takes a K suffix), and
// where the cut falls on a multiple of 512 bytes the reader reads the
// glued line as the torn front and a whole line.
TEST(FileSizeLimit, LineAfterARaisedLimitIsReadAfterATornFront) {
  constexpr const char *kLast = "after the limit was raised";
  for (const int limit : {1024, 1536, 8192}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    TempDir dir;
    const std::string path = dir.file("app.log");
    const ProcessResult result = faultWriter({"fsize", path, std::to_string(limit), "raise", "80"});
    ASSERT_EQ(endingOf(result), "ended: exit 0") << result.err;
    const std::string text = readFile(path);
    const std::size_t front = expectFrontThenGluedLine(text, "fsize", kLast);
    ASSERT_NE(front, std::string::npos);
    ASSERT_EQ(text.rfind(" [fsize:"), static_cast<std::size_t>(limit) + 19) << text;
    expectReadAsTornThenWhole(path, text.substr(front, static_cast<std::size_t>(limit) - front), kLast);
  }
}

// A full file system takes a line only up to a page boundary: the rest is
// dropped, and so are the lines after it while the file system is full. The
// front stays, since no write could take it back without cutting lines other
// writers appended after it, and the first line after space returns is glued
// onto it: the reader reads that as the torn front and a whole line.
TEST(FullFileSystem, FrontOfALineStaysAndIsReadAsTorn) {
  constexpr const char *kLast = "after space freed";
  TempDir dir;
  const std::string mountPoint = dir.file("small");
  std::filesystem::create_directory(mountPoint);
  const std::string copy = dir.file("app.log");
  const ProcessResult result = faultWriter({"full-disk", mountPoint, copy, "400"});
  if (endingOf(result) == "ended: exit 4") GTEST_SKIP() << "no tmpfs can be mounted here: " << result.err;
  ASSERT_EQ(endingOf(result), "ended: exit 0") << result.err;
  const std::string text = readFile(copy);
  const std::size_t front = expectFrontThenGluedLine(text, "full", kLast);
  ASSERT_NE(front, std::string::npos);
  const std::size_t glued = text.rfind(" [full:") - 19;
  EXPECT_EQ(glued % 4096, 0u) << "the front ends at " << glued;
  expectReadAsTornThenWhole(copy, text.substr(front, glued - front), kLast);
}

}  // namespace
