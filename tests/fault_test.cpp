// Faults users meet: a log file moved, truncated, deleted or made
// unwritable under a running program, its directory removed, a full disk,
// standard output closed or full, a FIFO at the log path. Each call returns
// what it always returns, what can still be written is written, no call
// waits on a reader, and the process goes on. No call leaves a descriptor
// open, and none leaks into child processes. A file-size limit is the one
// fault whose signal the library leaves to the caller.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/fault_writer.hpp"
#include "support/logging.hpp"
#include "support/stress_lines.hpp"
#include "support/subprocess.hpp"
#include "support/system.hpp"

namespace {

using namespace errorlog::test;

// The messages in text, in order.
std::vector<std::string> messagesIn(const std::string &text) {
  std::vector<std::string> messages;
  for (const std::string &line : splitLines(text)) messages.push_back(messageOf(line, "fault"));
  return messages;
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

}  // namespace
