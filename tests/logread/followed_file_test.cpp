// logread: following a path across the ways a log file changes under its
// reader: growth, rotation by rename or deletion with the old file still
// written to, cutting short and writing again, a path that is not there
// yet, and paths that cannot be followed; and the wait for news.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "logread/followed_file.hpp"
#include "logread/input_error.hpp"
#include "logread/line_splitter.hpp"
#include "support/system.hpp"

namespace {

using errorlog::logread::FollowedFile;
using errorlog::logread::InputError;
using errorlog::logread::LineSplitter;
using errorlog::logread::SourceLine;
using errorlog::logread::waitForNews;
using errorlog::logread::WaitResult;
using errorlog::test::TempDir;
using errorlog::test::appendOnce;
using Discovery = FollowedFile::Discovery;

// Each wait ends once what is awaited has come; the bound only ends a
// follower that misses it, with room for a loaded machine.
constexpr int kDeadlineMs = 30000;

constexpr const char *kReplaced = "[replaced]";
constexpr const char *kTruncated = "[truncated]";

// Where the directory's events tell a follower what happened to the names.
bool eventsAvailable() {
#if defined(__linux__)
  return true;
#else
  return false;
#endif
}


// A follower with its splitter, keeping every line it read in order, and a
// mark where the file read so far was done with or read again.
class Follower {
 public:
  Follower(const std::string &path, Discovery discovery) : file_(path, discovery) {}

  // Everything the follower has now.
  void drain() {
    SourceLine line;
    for (;;) {
      const FollowedFile::Event event = file_.poll(lines_);
      if (event == FollowedFile::Event::none) return;
      if (event == FollowedFile::Event::data) {
        while (lines_.next(line)) got_.emplace_back(line.text);
        continue;
      }
      if (lines_.rest(line)) got_.emplace_back(line.text);
      got_.emplace_back(event == FollowedFile::Event::replaced ? kReplaced : kTruncated);
      lines_.reset(0);
    }
  }

  // Drains until count lines and marks are in, waiting for news between.
  void waitFor(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    FollowedFile *const files[] = {&file_};
    for (;;) {
      drain();
      if (got_.size() >= count) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      // The wait is given all the time left: one that ends without news
      // would have slept through what the follower had to do.
      if (left.count() <= 0 || waitForNews(files, static_cast<int>(left.count())) == WaitResult::timeout) {
        ADD_FAILURE() << "no news before the deadline";
        return;
      }
    }
  }

  const std::vector<std::string> &got() const { return got_; }
  FollowedFile &file() { return file_; }

 private:
  FollowedFile file_;
  LineSplitter lines_;
  std::vector<std::string> got_;
};

// What a case does, in order. Names are in the case's directory.
enum class Op {
  follow,         // start following the case's path
  append,         // text appended to name as the library appends
  rename,         // name moved to text
  remove,         // name deleted
  rewrite,        // name cut to nothing and text written in its place, between two looks
  makeDirectory,  // name made a directory
  drain,          // the follower reads what it has now
  expect,         // text's lines (and marks) read next, in order
};

struct Step {
  Op op;
  const char *name;
  const char *text;
};

struct FollowCase {
  const char *title;
  const char *path;
  bool needsEvents;  // what only the directory's events can tell
  std::vector<Step> steps;
};

const FollowCase kCases[] = {
    {"grows", "app.log", false,
     {{Op::append, "app.log", "one\n"},
      {Op::follow, "", ""},
      {Op::expect, "", "one"},
      {Op::append, "app.log", "two\nthree\n"},
      {Op::append, "app.log", "fo"},
      {Op::expect, "", "two\nthree"},
      {Op::append, "app.log", "ur\n"},
      {Op::expect, "", "four"}}},
    {"renamed and made again", "app.log", false,
     {{Op::append, "app.log", "one\n"},
      {Op::follow, "", ""},
      {Op::expect, "", "one"},
      {Op::rename, "app.log", "app.log.1"},
      {Op::append, "app.log", "two\n"},
      {Op::expect, "", "[replaced]\ntwo"}}},
    {"renamed, the old file still written to", "app.log", false,
     {{Op::append, "app.log", "one\n"},
      {Op::follow, "", ""},
      {Op::expect, "", "one"},
      {Op::rename, "app.log", "app.log.1"},
      {Op::append, "app.log", "three\n"},
      {Op::drain, "", ""},
      {Op::append, "app.log.1", "two\n"},
      {Op::expect, "", "two\n[replaced]\nthree"}}},
    {"deleted and made again", "app.log", false,
     {{Op::append, "app.log", "one\n"},
      {Op::follow, "", ""},
      {Op::expect, "", "one"},
      {Op::remove, "app.log", ""},
      {Op::append, "app.log", "two\n"},
      {Op::expect, "", "[replaced]\ntwo"}}},
    {"cut short", "app.log", false,
     {{Op::append, "app.log", "one\ntwo\n"},
      {Op::follow, "", ""},
      {Op::expect, "", "one\ntwo"},
      {Op::rewrite, "app.log", "six\n"},
      {Op::expect, "", "[truncated]\nsix"}}},
    {"cut short and written again past where it was read", "app.log", false,
     {{Op::append, "app.log", "one\ntwo\n"},
      {Op::follow, "", ""},
      {Op::expect, "", "one\ntwo"},
      {Op::rewrite, "app.log", "three\nfour\nfive\n"},
      {Op::expect, "", "[truncated]\nthree\nfour\nfive"},
      {Op::append, "app.log", "six\n"},
      {Op::expect, "", "six"}}},
    {"cut short and written again to the same size", "app.log", false,
     {{Op::append, "app.log", "one\ntwo\n"},
      {Op::follow, "", ""},
      {Op::expect, "", "one\ntwo"},
      {Op::rewrite, "app.log", "six\nten\n"},
      {Op::expect, "", "[truncated]\nsix\nten"}}},
    {"not there at the start", "app.log", false,
     {{Op::follow, "", ""},
      {Op::append, "app.log", "one\n"},
      {Op::expect, "", "one"},
      {Op::append, "app.log", "two\n"},
      {Op::expect, "", "two"}}},
    {"its directory not there at the start", "logs/app.log", false,
     {{Op::follow, "", ""},
      {Op::makeDirectory, "logs", ""},
      {Op::append, "logs/app.log", "one\n"},
      {Op::expect, "", "one"},
      {Op::rename, "logs/app.log", "logs/app.log.1"},
      {Op::append, "logs/app.log", "two\n"},
      {Op::expect, "", "[replaced]\ntwo"}}},
    {"made and renamed away before it was opened", "app.log", true,
     {{Op::append, "app.log", "one\n"},
      {Op::follow, "", ""},
      {Op::expect, "", "one"},
      {Op::rename, "app.log", "app.log.1"},
      {Op::append, "app.log", "two\n"},
      {Op::rename, "app.log", "app.log.2"},
      {Op::rename, "app.log.2", "old-2"},
      {Op::append, "app.log", "three\n"},
      {Op::rename, "app.log", "app.log.3"},
      {Op::append, "app.log.3", "four\n"},
      {Op::append, "app.log", "five\n"},
      {Op::expect, "", "[replaced]\ntwo\n[replaced]\nthree\nfour\n[replaced]\nfive"}}},
    // Deleted before it could be opened, it cannot be read, and the next
    // file is read all the same.
    {"made and deleted before it was opened", "app.log", true,
     {{Op::append, "app.log", "one\n"},
      {Op::follow, "", ""},
      {Op::expect, "", "one"},
      {Op::rename, "app.log", "app.log.1"},
      {Op::append, "app.log", "two\n"},
      {Op::remove, "app.log", ""},
      {Op::append, "app.log", "three\n"},
      {Op::expect, "", "[replaced]\nthree"}}},
};

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

// One case's steps in order; a failed step ends the case, not the others.
void runCase(const FollowCase &test, Discovery discovery) {
  TempDir dir;
  std::optional<Follower> follower;
  std::vector<std::string> expected;
  for (const Step &step : test.steps) {
    const std::string name = dir.file(step.name);
    switch (step.op) {
      case Op::follow:
        try {
          follower.emplace(dir.file(test.path), discovery);
        } catch (const InputError &error) {
          FAIL() << "cannot follow " << error.path << ": " << error.reason;
        }
        break;
      case Op::append: {
        // Until a deleted file the follower holds has been let go (Windows).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        while (!appendOnce(name, step.text) && std::chrono::steady_clock::now() < deadline) {
          if (follower) follower->drain();
          std::this_thread::sleep_for(std::chrono::milliseconds(FollowedFile::kCheckMilliseconds));
        }
        break;
      }
      case Op::rename:
        ASSERT_EQ(std::rename(name.c_str(), dir.file(step.text).c_str()), 0) << std::strerror(errno);
        break;
      case Op::remove:
        ASSERT_EQ(std::remove(name.c_str()), 0) << std::strerror(errno);
        // Where a deleted file keeps its name while the follower holds it
        // (Wine), the next line goes into that same file: no other file
        // comes to the path.
        if (std::filesystem::exists(name)) return;
        break;
      case Op::rewrite: {
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        file << step.text;
        break;
      }
      case Op::makeDirectory:
        ASSERT_TRUE(std::filesystem::create_directory(name));
        break;
      case Op::drain:
        ASSERT_TRUE(follower);
        follower->drain();
        break;
      case Op::expect: {
        ASSERT_TRUE(follower);
        for (std::string &line : linesOf(step.text)) expected.push_back(std::move(line));
        follower->waitFor(expected.size());
        ASSERT_EQ(follower->got(), expected);
        break;
      }
    }
  }
  // Nothing more, nor anything twice.
  follower->drain();
  EXPECT_EQ(follower->got(), expected);
}

// What a follower has now: its lines, and the last one without a line end.
std::vector<std::string> linesNow(FollowedFile &file) {
  LineSplitter lines;
  std::vector<std::string> got;
  SourceLine line;
  while (file.poll(lines) == FollowedFile::Event::data) {
    while (lines.next(line)) got.emplace_back(line.text);
  }
  if (lines.rest(line)) got.emplace_back(line.text);
  return got;
}

// A follower started where an earlier one stopped reads on from there only
// in the file that one read, holding the bytes it had read; any other file
// at the path is read from its start.
TEST(FollowedFile, ResumesOnlyWhereTheFileIsTheOneRead) {
  struct Case {
    const char *name;
    const char *now;  // the file's bytes when the second follower starts, null: as it was
    std::vector<std::string> expected;
    bool resumed;
  };
  const Case cases[] = {
      {"the same file, grown", nullptr, {"two", "three"}, true},
      {"its first line changed in place", "uno\ntwo\nthree\n", {"uno", "two", "three"}, false},
      {"cut shorter than what was read", "on", {"on"}, false},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    const std::string path = dir.file("app.log");
    ASSERT_TRUE(appendOnce(path, "one\n"));
    ASSERT_TRUE(appendOnce(path, "two\n"));
    FollowedFile::Identity identity;
    {
      FollowedFile first(path, Discovery::polling);
      ASSERT_EQ(linesNow(first), (std::vector<std::string>{"one", "two"}));
      ASSERT_TRUE(first.reading(identity));
    }
    // Where the first stopped: after "one", whose line is the file's head.
    const FollowedFile::Resume stopped{identity, "one\n", 4};
    if (test.now != nullptr) {
      // Written in place, so that the file keeps its identity.
      std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
      file << test.now;
      file.close();
      std::filesystem::resize_file(path, std::strlen(test.now));
    } else {
      ASSERT_TRUE(appendOnce(path, "three\n"));
    }
    FollowedFile second(path, stopped, Discovery::polling);
    EXPECT_EQ(second.resumed(), test.resumed);
    EXPECT_EQ(linesNow(second), test.expected);
  }
}

class FollowedFileCases : public ::testing::TestWithParam<Discovery> {};

TEST_P(FollowedFileCases, ReadsEveryLineOfEveryFileOnce) {
  const Discovery discovery = GetParam();
  for (const FollowCase &test : kCases) {
    if (test.needsEvents && (discovery == Discovery::polling || !eventsAvailable())) continue;
    SCOPED_TRACE(test.title);
    runCase(test, discovery);
  }
}

INSTANTIATE_TEST_SUITE_P(Discoveries, FollowedFileCases, ::testing::Values(Discovery::events, Discovery::polling),
                         [](const ::testing::TestParamInfo<Discovery> &info) {
                           return info.param == Discovery::events ? "Events" : "Polling";
                         });

// A path that is there but cannot be read is an error from the start.
TEST(FollowedFile, PathsThatCannotBeFollowed) {
  struct Case {
    const char *title;
    const char *path;  // in a directory holding the directory "dir" and the file "file"
    int error;
    bool asRoot;  // the error holds for a process that may read anything
    bool onWindows;
  };
  const Case cases[] = {
      {"a directory", "dir", EISDIR, true, true},
      {"below a file", "file/app.log", ENOTDIR, true, false},
      {"unreadable", "unreadable", EACCES, false, false},
  };
  TempDir dir;
  std::filesystem::create_directory(dir.file("dir"));
  ASSERT_TRUE(appendOnce(dir.file("file"), "x\n"));
  ASSERT_TRUE(appendOnce(dir.file("unreadable"), "x\n"));
#if !defined(_WIN32)
  ::chmod(dir.file("unreadable").c_str(), 0);
  const bool root = ::geteuid() == 0;
#else
  const bool root = false;
#endif
  for (const Case &test : cases) {
    SCOPED_TRACE(test.title);
#if defined(_WIN32)
    if (!test.onWindows) continue;
#endif
    if (root && !test.asRoot) continue;
    for (const Discovery discovery : {Discovery::events, Discovery::polling}) {
      const std::string path = dir.file(test.path);
      try {
        FollowedFile followed(path, discovery);
        ADD_FAILURE() << "followed";
      } catch (const InputError &error) {
        EXPECT_EQ(error.path, path);
        EXPECT_EQ(error.reason, std::strerror(test.error));
      }
    }
  }
}

#if !defined(_WIN32)
// What ends a wait, and what does not: news of the followed file, the
// reader of the output gone, or only the time asked for.
TEST(FollowedFile, WaitForNews) {
  struct Case {
    const char *title;
    enum Output { none, pipeRead, pipeClosed, regularFile } output;
    bool appended;  // a line added after the follower had read everything
    Discovery discovery;
    int timeoutMs;
    WaitResult result;
  };
  const Case cases[] = {
      {"a line added", Case::none, true, Discovery::events, kDeadlineMs, WaitResult::news},
      {"a line added, looked for", Case::none, true, Discovery::polling, kDeadlineMs, WaitResult::news},
      {"the output's reader gone", Case::pipeClosed, false, Discovery::events, kDeadlineMs, WaitResult::outputGone},
      {"the output's reader there", Case::pipeRead, false, Discovery::events, 200, WaitResult::timeout},
      {"a file for output", Case::regularFile, false, Discovery::events, 200, WaitResult::timeout},
      // Before the next look at the path, which events make rare.
      {"nothing new", Case::none, false, Discovery::events, 200, WaitResult::timeout},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.title);
    if (test.discovery == Discovery::events && !eventsAvailable() && test.result == WaitResult::timeout) continue;
    TempDir dir;
    ASSERT_TRUE(appendOnce(dir.file("app.log"), "one\n"));
    int ends[2] = {-1, -1};
    int output = -1;
    if (test.output == Case::pipeRead || test.output == Case::pipeClosed) {
      ASSERT_EQ(::pipe(ends), 0);
      output = ends[1];
      if (test.output == Case::pipeClosed) {
        ::close(ends[0]);
        ends[0] = -1;
      }
    } else if (test.output == Case::regularFile) {
      output = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      ASSERT_GE(output, 0);
    }
    Follower follower(dir.file("app.log"), test.discovery);
    follower.drain();
    ASSERT_EQ(follower.got(), std::vector<std::string>{"one"});
    if (test.appended) {
      ASSERT_TRUE(appendOnce(dir.file("app.log"), "two\n"));
    }
    FollowedFile *const files[] = {&follower.file()};
    EXPECT_EQ(waitForNews(files, test.timeoutMs, output), test.result);
    if (ends[0] >= 0) ::close(ends[0]);
    if (output >= 0) ::close(output);
  }
}
#endif

}  // namespace
