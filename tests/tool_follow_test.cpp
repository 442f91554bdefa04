// The tool's parse --follow run as a program, under what rotation does to a
// log file: renamed away every few milliseconds while processes log to it,
// cut short and written again before the follower looks, a path made only
// after the start, and a reader of its output that goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/capture.hpp"
#include "support/subprocess.hpp"
#include "support/system.hpp"

#if !defined(_WIN32)
extern char **environ;
#endif

namespace {

using namespace errorlog::test;

// Each wait ends once what it waits for is there; the bounds only end a
// follower that misses it, with room for a loaded machine and sanitizers.
constexpr int kDeadlineMs = 30000;
constexpr int kStressDeadlineMs = 180000;


// parse -f of a path made only after the follower started waits for it,
// and reads it. The first path's object shows the follower is running: the
// second path was already missing when it started.
TEST(ToolFollow, WaitsForAPathMadeAfterItStarted) {
  TempDir dir;
  const std::string present = dir.file("present.log");
  const std::string later = dir.file("later.log");
  ASSERT_TRUE(appendOnce(present, "one\n"));
  BackgroundProcess parse({ERRORLOG_TOOL_PATH, "parse", "-f", present, later});
  std::vector<std::string> objects = splitLines(parse.waitForLines(1, kDeadlineMs));
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_NE(objects[0].find("\"raw\":\"one\""), std::string::npos) << objects[0];
  ASSERT_TRUE(appendOnce(later, "two\n"));
  objects = splitLines(parse.waitForLines(2, kDeadlineMs));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_NE(objects[1].find("\"raw\":\"two\""), std::string::npos) << objects[1];
  EXPECT_NE(objects[1].find("later.log"), std::string::npos) << objects[1];
}

#if !defined(_WIN32)

// A program of the test's, its standard output in a descriptor given (or
// /dev/null), killed if it still runs when it goes.
class Child {
 public:
  Child(const std::vector<std::string> &argv, int output) {
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
      posix_spawn_file_actions_adddup2(&actions, output, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (!ended()) ::kill(pid_, SIGKILL);
    waitForEnd(-1);
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool ended() { return waitForEnd(0); }
  // Whether it ended within timeoutMs (-1: however long it takes).
  bool waitForEnd(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended_ && pid_ > 0) {
      const pid_t done = ::waitpid(pid_, &status_, timeoutMs < 0 ? 0 : WNOHANG);
      if (done == pid_) {
        ended_ = true;
      } else if (done < 0 && errno != EINTR) {
        break;
      } else if (timeoutMs >= 0) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return ended_ || pid_ <= 0;
  }
  // Exited with status 0.
  bool succeeded() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// Which of the writers' numbered lines parse's objects hold, and how often.
// The writers' lines are "writer WWW line NNNN padding..." (stress_lines.hpp).
class Tally {
 public:
  Tally(int writers, int linesEach)
      : linesEach_(linesEach), seen_(static_cast<std::size_t>(writers) * static_cast<std::size_t>(linesEach)) {}

  void add(std::string_view object) {
    ++objects_;
    constexpr std::string_view kHead = "\"text\":\"writer ";
    const std::size_t at = object.find(kHead);
    if (at == std::string_view::npos) return;
    const char *cursor = object.data() + at + kHead.size();
    const char *const end = object.data() + object.size();
    int writer = -1;
    int line = -1;
    cursor = std::from_chars(cursor, end, writer).ptr;
    if (std::string_view(cursor, static_cast<std::size_t>(end - cursor)).substr(0, 6) != " line ") return;
    std::from_chars(cursor + 6, end, line);
    const std::size_t index = static_cast<std::size_t>(writer) * static_cast<std::size_t>(linesEach_) +
                              static_cast<std::size_t>(line);
    if (writer < 0 || line < 0 || line >= linesEach_ || index >= seen_.size()) return;
    ++read_;
    if (seen_[index]++ > 0) ++duplicated_;
  }

  std::size_t objects() const { return objects_; }  // every object, the writers' start lines too
  std::size_t read() const { return read_; }        // writers' lines among them
  std::size_t duplicated() const { return duplicated_; }
  std::size_t lost() const { return static_cast<std::size_t>(std::count(seen_.begin(), seen_.end(), 0u)); }

 private:
  int linesEach_;
  std::vector<unsigned> seen_;
  std::size_t objects_ = 0;
  std::size_t read_ = 0;
  std::size_t duplicated_ = 0;
};

// The objects parse writes to a file, tallied as they come.
class ObjectsFile {
 public:
  explicit ObjectsFile(std::string path) : path_(std::move(path)) {}

  // Tallies the objects added, until tally holds count of them or
  // timeoutMs have passed.
  void waitFor(Tally &tally, std::size_t count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      readMore(tally);
      if (tally.objects() >= count || std::chrono::steady_clock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  void readMore(Tally &tally) {
    std::ifstream file(path_, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset_));
    std::vector<char> chunk(1 << 20);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
      const auto n = static_cast<std::size_t>(file.gcount());
      offset_ += n;
      partial_.append(chunk.data(), n);
      std::size_t from = 0;
      for (std::size_t end; (end = partial_.find('\n', from)) != std::string::npos; from = end + 1) {
        tally.add(std::string_view(partial_).substr(from, end - from));
      }
      partial_.erase(0, from);
    }
  }

  std::string path_;
  std::uint64_t offset_ = 0;
  std::string partial_;
};

std::size_t linesOf(const std::string &path) {
  const std::string text = readFile(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::size_t linesInDirectory(const std::string &directory) {
  std::size_t lines = 0;
  for (const auto &entry : std::filesystem::directory_iterator(directory)) lines += linesOf(entry.path().string());
  return lines;
}

// parse's objects go to a file of the test's, out of the followed directory.
int openObjects(const std::string &path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

#if defined(__linux__)
// Processes log numbered lines through the library while the file is
// renamed away every 5 to 10 ms, each time to a name of its own; the next
// line makes the file again. Files that lived a few milliseconds, some moved
// away before the follower could open them, and lines written to a file
// just after it was moved: every line is read, once. The directory's
// events are what make that possible, so the test runs where they are had.
#if defined(__SANITIZE_THREAD__)
#define ERRORLOG_TEST_SLOW_WRITES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ERRORLOG_TEST_SLOW_WRITES 1
#endif
#endif
TEST(ToolFollow, EveryLineOnceWhileRenamedAwayEveryFewMilliseconds) {
  // A writer that stalls for over a second between opening the file and
  // writing its line, after the file was renamed away, writes into a file
  // the follower has let go (it waits a second of quiet): the follower's
  // stated limit. Under the thread sanitizer every write is many times
  // slower, and on two processors eight writers stall that long; four do
  // not.
#if defined(ERRORLOG_TEST_SLOW_WRITES)
  constexpr int kProcesses = 2;
#else
  constexpr int kProcesses = 4;
#endif
  constexpr int kThreads = 2;
  constexpr int kLines = 40000;
  TempDir logs;
  TempDir outputs;
  const std::string path = logs.file("app.log");
  const std::string objectsPath = outputs.file("objects.jsonl");
  ASSERT_TRUE(appendOnce(path, "first\n"));
  const int objectsFd = openObjects(objectsPath);
  ASSERT_GE(objectsFd, 0);
  Child parse({ERRORLOG_TOOL_PATH, "parse", "-f", path}, objectsFd);
  ::close(objectsFd);
  ASSERT_TRUE(parse.started());
  // Once the first line is out the follower holds the file: the rotation
  // may begin.
  Tally tally(kProcesses * kThreads, kLines);
  ObjectsFile objects(objectsPath);
  objects.waitFor(tally, 1, kDeadlineMs);
  ASSERT_EQ(tally.objects(), 1u);

  std::vector<std::unique_ptr<Child>> writers;
  for (int p = 0; p < kProcesses; ++p) {
    writers.push_back(std::make_unique<Child>(
        std::vector<std::string>{ERRORLOG_STRESS_WRITER_PATH, path, std::to_string(p * kThreads),
                                 std::to_string(kThreads), std::to_string(kLines)},
        -1));
    ASSERT_TRUE(writers.back()->started());
  }
  // The cadence of rotation, not a wait for anything: the test lasts as
  // long as the writers take to write their lines.
  std::mt19937 random(20261224);
  int rotations = 0;
  for (;;) {
    bool writing = false;
    for (auto &writer : writers) writing = !writer->ended() || writing;
    if (!writing) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 6));
    if (std::rename(path.c_str(), (path + "." + std::to_string(rotations + 1)).c_str()) == 0) ++rotations;
  }
  for (auto &writer : writers) EXPECT_TRUE(writer->succeeded());

  const std::size_t onDisk = linesInDirectory(logs.path());
  objects.waitFor(tally, onDisk, kStressDeadlineMs);
  const std::size_t written = static_cast<std::size_t>(kProcesses) * kThreads * kLines;
  std::printf("renamed away: %d rotations, %d files; %zu lines written, %zu read, %zu lost, %zu duplicated\n",
              rotations, rotations + 1, written, tally.read(), tally.lost(), tally.duplicated());
  EXPECT_GT(rotations, 0);
  EXPECT_EQ(tally.lost(), 0u);
  EXPECT_EQ(tally.duplicated(), 0u);
  // The writers' lines and their start lines, each an object, once.
  EXPECT_EQ(tally.objects(), onDisk);
  EXPECT_FALSE(parse.ended());
}
#endif

// The file cut to nothing and written again by the library past where the
// follower had read, all while the follower is stopped, so that it first
// looks when the file is already longer than before: every round's lines
// are read, from the first. The follower has read every line before the
// file is cut, so that no line is lost to the cut itself.
TEST(ToolFollow, EveryLineOnceWhileCutShortAndWrittenAgain) {
  constexpr int kRounds = 12;
  constexpr int kThreads = 2;
  constexpr int kFirstLines = 200;
  constexpr int kMoreLinesEachRound = 40;
  TempDir logs;
  TempDir outputs;
  const std::string path = logs.file("app.log");
  const std::string objectsPath = outputs.file("objects.jsonl");
  ASSERT_TRUE(appendOnce(path, "first\n"));
  const int objectsFd = openObjects(objectsPath);
  ASSERT_GE(objectsFd, 0);
  Child parse({ERRORLOG_TOOL_PATH, "parse", "-f", path}, objectsFd);
  ::close(objectsFd);
  ASSERT_TRUE(parse.started());
  ObjectsFile objects(objectsPath);
  Tally start(0, 1);
  objects.waitFor(start, 1, kDeadlineMs);
  ASSERT_EQ(start.objects(), 1u);

  std::size_t lost = 0;
  std::size_t duplicated = 0;
  std::size_t read = 0;
  std::size_t written = 0;
  // Each round begins with every line so far read: the last round's
  // objects were all counted.
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(::kill(parse.pid(), SIGSTOP), 0);
    { std::ofstream cut(path, std::ios::binary | std::ios::trunc); }
    const int lines = kFirstLines + round * kMoreLinesEachRound;
    Child writer({ERRORLOG_STRESS_WRITER_PATH, path, "0", std::to_string(kThreads), std::to_string(lines)}, -1);
    EXPECT_TRUE(writer.waitForEnd(-1) && writer.succeeded());
    ASSERT_EQ(::kill(parse.pid(), SIGCONT), 0);
    const std::size_t onDisk = linesOf(path);
    Tally tally(kThreads, lines);
    objects.waitFor(tally, onDisk, kDeadlineMs);
    written += static_cast<std::size_t>(kThreads) * static_cast<std::size_t>(lines);
    read += tally.read();
    lost += tally.lost();
    duplicated += tally.duplicated();
    // A round short of lines leaves the next rounds nothing to count on.
    ASSERT_EQ(tally.objects(), onDisk) << tally.read() << " of " << kThreads * lines << " lines read, "
                                       << tally.lost() << " lost, " << tally.duplicated() << " duplicated";
  }
  std::printf("cut short and written again: %d rounds; %zu lines written, %zu read, %zu lost, %zu duplicated\n",
              kRounds, written, read, lost, duplicated);
  EXPECT_EQ(lost, 0u);
  EXPECT_EQ(duplicated, 0u);
}

// parse -f FILE | head -1: once head has its line and is gone, parse ends,
// though FILE stays as it is and parse has nothing more to write.
TEST(ToolFollow, EndsOnceTheReaderOfItsOutputIsGone) {
  TempDir logs;
  const std::string path = logs.file("app.log");
  ASSERT_TRUE(appendOnce(path, "one\ntwo\n"));
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  Child parse({ERRORLOG_TOOL_PATH, "parse", "-f", path}, ends[1]);
  ::close(ends[1]);
  ASSERT_TRUE(parse.started());
  std::string first;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  while (first.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd entry{ends[0], POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) continue;
    char chunk[256];
    const ssize_t n = ::read(ends[0], chunk, sizeof chunk);
    if (n <= 0) break;
    first.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  ASSERT_NE(first.find("\"raw\":\"one\""), std::string::npos) << first;
  EXPECT_TRUE(parse.waitForEnd(kDeadlineMs)) << "parse still runs with the reader of its output gone";
}

#endif

}  // namespace
