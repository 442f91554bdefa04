// Faults users meet: a log file moved, truncated, deleted or made
// unwritable under a running program, its directory removed, a full disk,
// standard output closed or full. Each call returns what it always returns,
// what can still be written is written, and the process goes on. No call
// leaves a descriptor open, and none leaks into child processes.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/logging.hpp"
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

// The log file's descriptor is opened close-on-exec, so a child started
// while a line is being written does not inherit it. A FIFO whose buffer is
// full holds the library inside its write long enough to look.
TEST(Descriptors, LogFileIsNotInherited) {
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  while (::write(filler, block.data(), block.size()) > 0) {
  }

  std::atomic<bool> done{false};
  std::thread writer([&] {
    ErrorHandler h = nullptr;
    ErrorHandlerOptions o = options(false, fifo.c_str(), 1, "fifo");
    createErrorHandler(&h, &o);  // blocks in the write of its first line
    destroyErrorHandler(&h);
    done = true;
  });

  // Find the library's descriptor for the FIFO: neither of ours.
  int libraryFd = -1;
  for (int attempt = 0; attempt < 2000 && libraryFd < 0; ++attempt) {
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      const int fd = std::stoi(entry.path().filename().string());
      if (fd != reader && fd != filler && std::filesystem::read_symlink(entry, ignored).string() == fifo) {
        libraryFd = fd;
      }
    }
    if (libraryFd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(libraryFd, 0) << "the library never opened the FIFO";
  const int flags = ::fcntl(libraryFd, F_GETFD);
  const ProcessResult child = runProcess({"/bin/sh", "-c", "ls -l /proc/self/fd/"});

  // Drain the FIFO so the blocked write can finish.
  char sink[65536];
  while (!done) {
    if (::read(reader, sink, sizeof sink) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  writer.join();
  ::close(filler);
  ::close(reader);

  EXPECT_TRUE(flags & FD_CLOEXEC);
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out.find(fifo), std::string::npos) << child.out;
}

}  // namespace
