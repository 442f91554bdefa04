// Test support: running a program and collecting what it wrote (POSIX).
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "subprocess.hpp"

extern char **environ;

namespace errorlog::test {

namespace {

// Both ends are close-on-exec, so a child keeps just the copies adddup2 makes for it; a stray
// write end in a child could hold off end of file. Nothing closes the ends on destruction: whoever
// makes a Pipe closes them with closeFd.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
};

// The reset to -1 makes a second call harmless and marks the stream as finished for the loops that
// test it.
void closeFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Starts argv[0] with its arguments and the file actions given; posix_spawn's
// status.
int spawn(const std::vector<std::string> &argv, const posix_spawn_file_actions_t &actions, pid_t &pid) {
  // The array borrows the characters of argv's strings, so argv must stay unchanged until the
  // spawn returns.
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] has to be a path to the program.
  return posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string> &argv, const std::string &input) {
  return runProcess(argv, StandardInput{StandardInput::Kind::text, input});
}

ProcessResult runProcess(const std::vector<std::string> &argv, const StandardInput &standardInput) {
  ProcessResult result;
  Pipe in, out, err;
  const std::string input = standardInput.kind == StandardInput::Kind::text ? standardInput.text : "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (standardInput.kind) {
    case StandardInput::Kind::text:
      posix_spawn_file_actions_adddup2(&actions, in.read, 0);
      break;
    case StandardInput::Kind::closed:
      posix_spawn_file_actions_addclose(&actions, 0);
      break;
    case StandardInput::Kind::path:
      posix_spawn_file_actions_addopen(&actions, 0, standardInput.text.c_str(), O_RDONLY, 0);
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);


  pid_t pid = -1;
  const int spawned = spawn(argv, actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copies of the child's ends: while it held a write end, reading that
  // output would never reach end of file.
  closeFd(in.read);
  closeFd(out.write);
  closeFd(err.write);
  // posix_spawn returns the error number itself. The caller sees exitCode still at -1 and the
  // reason in err.
  if (spawned != 0) {
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
    result.err = std::strerror(spawned);
    return result;
  }

  // Feed the input and drain both outputs together, so that neither side
  // blocks on a full pipe.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  // With nothing to send, closing at once gives the child end of file on its first read.
  if (input.empty()) closeFd(in.write);
  while (out.read >= 0 || err.read >= 0 || in.write >= 0) {
    // poll skips negative descriptors and reports 0 for them, so a closed stream keeps its slot
    // without waking the loop.
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char chunk[4096];
    std::string *sinks[2] = {&result.out, &result.err};
    int *sources[2] = {&out.read, &err.read};
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts too: read then returns what is left in the pipe, and finally 0, which
      // closes the stream.
      if (fds[i].revents == 0) continue;
      const ssize_t n = ::read(*sources[i], chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        closeFd(*sources[i]);
      }
    }
    if (fds[2].revents != 0) {
      // No more than a pipe takes without waiting: a write of the rest would
      // block while the child waits for its output to be read.
      const std::size_t size = std::min<std::size_t>(input.size() - written, PIPE_BUF);
      const ssize_t n = ::write(in.write, input.data() + written, size);
      if (n > 0) written += static_cast<std::size_t>(n);
      // With a PIPE_BUF of 4096, 10000 bytes go as 4096, 4096 and 1808, then the close signals end
      // of file. A failed write, as when the child has stopped reading, drops the rest.
      if (n <= 0 || written == input.size()) closeFd(in.write);
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string> &argv) {
  Pipe out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  pid_t pid = -1;
  const int spawned = spawn(argv, actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  closeFd(out.write);
  // pid_ and out_ stay -1, so waitForLines returns empty text at once and the destructor has
  // nothing to end.
  if (spawned != 0) {
    closeFd(out.read);
    return;
  }
  pid_ = pid;
  out_ = out.read;
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  closeFd(out_);
}

const std::string &BackgroundProcess::waitForLines(std::size_t lines, int timeoutMs) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // Counts from the start of the output, not from the last call: after 3 lines, asking for 5
    // waits for 2 more.
    std::size_t ends = 0;
    for (char c : text_) ends += c == '\n' ? 1 : 0;
    if (ends >= lines || out_ < 0) return text_;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 3.1 s gives 2000 - 800 = 1200 ms.
    const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeoutMs) return text_;
    pollfd entry{out_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeoutMs - elapsed)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n > 0) {
      text_.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      // After end of file no more lines can come, so the next pass returns whatever the count.
      closeFd(out_);
    }
  }
}

}  // namespace errorlog::test
