// Many writers at once: threads sharing one handle, threads with handles of
// their own, and processes, all appending to one file, also with a standard
// stream closed, and on a console under a storm of signals; every line
// whole, none lost, none twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#if !defined(_WIN32)
#include "support/fault_writer.hpp"
#endif
#include "support/logging.hpp"
#include "support/stress_lines.hpp"
#include "support/subprocess.hpp"
#include "support/system.hpp"

namespace {

using namespace errorlog::test;

constexpr int kThreads = 8;

constexpr char kNoAtomicAppend[] =
    "this system does not place concurrent appends atomically (Wine), so lines of several appenders to one "
    "file overwrite each other there";
constexpr int kLinesPerThread = 300;

// Every line of text is a whole line from some writer, and each writer's
// lines are all there exactly once. Lines of other processes are checked by
// shape, since their process identifier is not ours.
void expectEveryLineOnce(const std::string &text, int writers, const std::string &module, bool ownProcess = true) {
  std::map<int, std::set<int>> seen;
  std::set<long> processes;
  int lines = 0;
  for (const std::string &line : splitLines(text)) {
    long pid = -1, tid = -1;
    char tag[16] = {};
    int prefix = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%*2d/%*2d/%*4d %*2d:%*2d:%*2d [%15[^:]:%ld:%ld] %n", tag, &pid, &tid, &prefix),
              3)
        << line;
    ASSERT_EQ(tag, module) << line;
    if (ownProcess) messageOf(line, module);
    processes.insert(pid);
    const std::string message = line.substr(static_cast<std::size_t>(prefix));
    if (message == "Error Log started") continue;
    int writer = -1, number = -1;
    char tail[128] = {};
    ASSERT_EQ(std::sscanf(message.c_str(), "ERR writer %d line %d %127[^\n]", &writer, &number, tail), 3) << line;
    ASSERT_STREQ(tail, kStressTail) << line;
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
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(writeStressLines, h.handle, t, kLinesPerThread);
  for (auto &thread : threads) thread.join();
  expectEveryLineOnce(out.finish(), kThreads, "shared");
  if (!appendsAreAtomic()) GTEST_SKIP() << "console checked; file not: " << kNoAtomicAppend;
  expectEveryLineOnce(readFile(path), kThreads, "shared");
}

TEST(Concurrency, ThreadsWithHandlesOfTheirOwn) {
  if (!appendsAreAtomic()) GTEST_SKIP() << kNoAtomicAppend;
  TempDir dir;
  const std::string path = dir.file("own.log");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&path, t] {
      ScopedHandle h;
      ErrorHandlerOptions o = options(false, path.c_str(), 1, "own");
      ASSERT_EQ(createErrorHandler(&h, &o), ERRORLOG_OK);
      writeStressLines(h, t, kLinesPerThread);
    });
  }
  for (auto &thread : threads) thread.join();
  expectEveryLineOnce(readFile(path), kThreads, "own");
}

// Several processes, each with several threads and a handle of its own.
TEST(Concurrency, ProcessesAppendToOneFile) {
  if (!appendsAreAtomic()) GTEST_SKIP() << kNoAtomicAppend;
  TempDir dir;
  const std::string path = dir.file("procs.log");
  constexpr int kProcesses = 4;
  constexpr int kThreadsEach = 4;
  std::vector<ProcessResult> results(kProcesses);
  std::vector<std::thread> starters;
  for (int p = 0; p < kProcesses; ++p) {
    starters.emplace_back([&, p] {
      results[p] = runProcess({ERRORLOG_STRESS_WRITER_PATH, path, std::to_string(p * kThreadsEach),
                               std::to_string(kThreadsEach), std::to_string(kLinesPerThread)});
    });
  }
  for (auto &starter : starters) starter.join();
  for (const ProcessResult &result : results) ASSERT_EQ(result.exitCode, 0) << result.err;
  expectEveryLineOnce(readFile(path), kProcesses * kThreadsEach, "proc", false);
}

#if !defined(_WIN32)
// A process that has closed standard input, output or error: the log
// file's descriptor never takes the free number, so no console line of
// another thread lands in the file, and the file holds every line once.
TEST(Concurrency, StandardStreamClosed) {
  for (const int closed : {0, 1, 2}) {
    SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
    TempDir dir;
    const std::string path = dir.file("closed.log");
    const ProcessResult result = faultWriter(
        {"closed", std::to_string(closed), path, std::to_string(kThreads), std::to_string(kLinesPerThread)});
    ASSERT_EQ(endingOf(result), "ended: exit 0") << result.err;
    expectEveryLineOnce(readFile(path), kThreads, "closed", false);
    if (closed == 1) {
      EXPECT_EQ(result.out, "");
    } else {
      expectEveryLineOnce(result.out, kThreads, "closed", false);
    }
  }
}

// Standard output a slow pipe, or a slow terminal, and a signal every 10
// microseconds without SA_RESTART: writes stopped by a signal (EINTR) or cut
// short go on, and every console line arrives whole, once, unmixed.
TEST(Concurrency, ConsoleLinesSurviveASignalStorm) {
  constexpr int kWriters = 4;
  for (const char *kind : {"pipe", "pty"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const std::string received = dir.file("received");
    const ProcessResult result = faultWriter(
        {"storm", kind, received, std::to_string(kWriters), std::to_string(kLinesPerThread)});
    if (endingOf(result) == "ended: exit 4") GTEST_SKIP() << "no " << kind << " here: " << result.err;
    ASSERT_EQ(endingOf(result), "ended: exit 0") << result.err;
    expectEveryLineOnce(readFile(received), kWriters, "storm", false);
  }
}
#endif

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
