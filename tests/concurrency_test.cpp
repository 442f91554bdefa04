// Many writers at once: threads sharing one handle, threads with handles of
// their own, and processes, all appending to one file; every line whole,
// none lost, none twice.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/logging.hpp"

namespace {

using namespace errorlog::test;

constexpr int kThreads = 8;
constexpr int kLinesPerThread = 300;

// Each line names its writer and its number, padded long so that a torn
// line could not pass for a whole one.
void writeLines(ErrorHandler h, int writer) {
  for (int i = 0; i < kLinesPerThread; ++i) {
    logErrMsg(h, 0x4030, "writer %03d line %04d %s", writer, i, "padding-padding-padding-padding-padding");
  }
}

// Checks that every line of text is a whole line from some writer, and that
// each writer's lines are all there exactly once.
void expectEveryLineOnce(const std::string &text, int writers, const std::string &module) {
  std::map<int, std::set<int>> seen;
  int lines = 0;
  for (const std::string &line : splitLines(text)) {
    const std::string message = messageOf(line, module);
    if (message == "Error Log started") continue;
    int writer = -1, number = -1;
    char tail[128] = {};
    ASSERT_EQ(std::sscanf(message.c_str(), "ERR writer %d line %d %127[^\n]", &writer, &number, tail), 3) << line;
    ASSERT_STREQ(tail, "padding-padding-padding-padding-padding - (0x4030) logical drive not found") << line;
    EXPECT_TRUE(seen[writer].insert(number).second) << "line twice: " << line;
    ++lines;
  }
  EXPECT_EQ(lines, writers * kLinesPerThread);
  EXPECT_EQ(static_cast<int>(seen.size()), writers);
  for (const auto &[writer, numbers] : seen) EXPECT_EQ(static_cast<int>(numbers.size()), kLinesPerThread) << writer;
}

TEST(Concurrency, ThreadsShareOneHandle) {
  TempDir dir;
  const std::string path = dir.file("shared.log");
  StdoutCapture out;
  ScopedHandle h;
  ErrorHandlerOptions o = options(true, path.c_str(), 1, "shared");
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(writeLines, h.handle, t);
  for (auto &thread : threads) thread.join();
  expectEveryLineOnce(readFile(path), kThreads, "shared");
  expectEveryLineOnce(out.finish(), kThreads, "shared");
}

TEST(Concurrency, ThreadsWithHandlesOfTheirOwn) {
  TempDir dir;
  const std::string path = dir.file("own.log");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&path, t] {
      ScopedHandle h;
      ErrorHandlerOptions o = options(false, path.c_str(), 1, "own");
      ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
      writeLines(h, t);
    });
  }
  for (auto &thread : threads) thread.join();
  expectEveryLineOnce(readFile(path), kThreads, "own");
}

// Processes cannot be checked by messageOf's process id, so the children's
// lines are checked by shape only.
TEST(Concurrency, ProcessesAppendToOneFile) {
  TempDir dir;
  const std::string path = dir.file("procs.log");
  constexpr int kProcesses = 4;
  constexpr int kThreadsEach = 4;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ErrorHandler h = nullptr;
      ErrorHandlerOptions o = options(false, path.c_str(), 1, "proc");
      if (createErrorHandler(&h, &o) != ERRORLOG_OK) ::_exit(1);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreadsEach; ++t) threads.emplace_back(writeLines, h, p * kThreadsEach + t);
      for (auto &thread : threads) thread.join();
      destroyErrorHandler(&h);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::pair<int, int>> seen;
  std::set<std::string> pids;
  for (const std::string &line : splitLines(readFile(path))) {
    int writer = -1, number = -1, pid = -1, tid = -1;
    char module[16] = {}, tail[128] = {};
    const int fields = std::sscanf(line.c_str(), "%*d/%*d/%*d %*d:%*d:%*d [%15[^:]:%d:%d] ERR writer %d line %d %127[^\n]",
                                   module, &pid, &tid, &writer, &number, tail);
    if (fields == 3) continue;  // "Error Log started"
    ASSERT_EQ(fields, 6) << line;
    ASSERT_STREQ(tail, "padding-padding-padding-padding-padding - (0x4030) logical drive not found") << line;
    pids.insert(std::to_string(pid));
    EXPECT_TRUE(seen.insert({writer, number}).second) << "line twice: " << line;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcesses * kThreadsEach * kLinesPerThread));
  EXPECT_EQ(pids.size(), static_cast<std::size_t>(kProcesses));
}

// Each thread's lines carry that thread's own identifier.
TEST(Concurrency, LinesCarryTheirThreadsId) {
  StdoutCapture out;
  ScopedHandle h;
  ErrorHandlerOptions o = options(true, nullptr, 2, "tid");
  ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
  long other = 0;
  std::thread([&] {
    other = currentThreadId();
    logInfoMsg(h, "from the other thread");
  }).join();
  const std::vector<std::string> lines = splitLines(out.finish());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(other, currentThreadId());
  EXPECT_EQ(messageOf(lines[1], "tid", other), "from the other thread");
}

}  // namespace
