// Test support: running a program and collecting what it wrote (POSIX).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "subprocess.hpp"

extern char **environ;

namespace errorlog::test {

namespace {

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

void closeFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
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

  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  closeFd(in.read);
  closeFd(out.write);
  closeFd(err.write);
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
  if (input.empty()) closeFd(in.write);
  while (out.read >= 0 || err.read >= 0 || in.write >= 0) {
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char chunk[4096];
    std::string *sinks[2] = {&result.out, &result.err};
    int *sources[2] = {&out.read, &err.read};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = ::read(*sources[i], chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        closeFd(*sources[i]);
      }
    }
    if (fds[2].revents != 0) {
      const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == input.size()) closeFd(in.write);
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace errorlog::test
