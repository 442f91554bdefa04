// Test support: a process that logs under faults the test program cannot
// bring on itself without harm: a standard stream closed, a FIFO at the log
// path, a storm of signals, a file-size limit. Each fault is played in a
// child process, with a time limit, and the parent reports last, on
// standard error, how the child ended:
//
//   ended: exit N      or      ended: signal N
//
// A child still stuck when the time is up ends by SIGALRM.
//
//   fault_writer closed FD PATH THREADS LINES
//     Closes descriptor FD, then THREADS threads share one handle with
//     console and file (PATH) on and write LINES lines each.
//   fault_writer cloexec FD PATH
//     Closes descriptor FD (none when FD is -1); a thread logs to PATH
//     without pause while the main thread catches the library's descriptor
//     open and reads its flags, then starts "ls -l /proc/self/fd/" a few
//     times on standard output. "sightings S, inheritable I" on standard
//     error: how often the descriptor was seen, and how often without
//     close-on-exec.
//   fault_writer storm pipe|pty OUT THREADS LINES
//     Standard output is a pipe (or a pseudo-terminal) read slowly by a
//     thread of the child, while another thread sends each logging thread a
//     signal every 10 microseconds, its handler installed without
//     SA_RESTART. THREADS threads write LINES lines each to the console;
//     what reached the reader is written to the file OUT.
//   fault_writer fifo-no-reader FIFO
//     Creates a handle on the FIFO, which has no reader, and prints
//     "returned N".
//   fault_writer fifo-stalled FIFO LINES
//     Holds the FIFO open for reading without reading, writes LINES lines
//     to it, then prints what the FIFO holds; "failed calls: N" on
//     standard error.
//   fault_writer fifo-reader-gone FIFO LINES
//     Writes a line while a reader holds the FIFO and prints what it read;
//     then, with the reader gone, writes LINES lines; then writes LINES
//     lines while a thread keeps opening and closing the FIFO for reading,
//     so readers also leave between the library's open and its write.
//     "failed calls: N" on standard error.
//   fault_writer fsize PATH LIMIT ignore|default|raise LINES
//     With the file-size limit at LIMIT bytes and SIGXFSZ ignored or left
//     as it is by default, writes LINES lines to PATH and prints
//     "returned N" for each. With raise, SIGXFSZ is ignored, and after the
//     LINES lines the limit is lifted and one more line is written,
//     "after the limit was raised".
//   fault_writer close-stdout RUNS PATH THREADS LINES
//     RUNS times: THREADS threads share a handle with console and file
//     (PATH.R for run R, from 0) on and write LINES lines each, "ERR run R
//     writer W line N" and the stress padding, while the main thread closes
//     standard output once a varying number of them has been written;
//     standard output comes back between runs.
//   fault_writer stderr-diagnostics closed|devnull PATH LINES
//     Standard error closed, or opened on /dev/null as daemon(3) leaves it;
//     a thread logs LINES lines to PATH alone while the main thread writes
//     "diagnostic N" lines to descriptor 2 until it is done.
//   fault_writer full-disk DIR OUT LINES
//     In a mount namespace of its own, mounts a tmpfs of 16 KiB on DIR
//     (exit 4 when it cannot) and writes LINES lines to DIR/app.log, far
//     more than it holds; then makes the tmpfs larger, writes "after space
//     freed", and copies the log file to OUT.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "errorlog.h"
#include "stress_lines.hpp"

extern char **environ;

namespace {

constexpr unsigned kTimeLimitSeconds = 20;
// The runs of close-stdout, under a sanitizer on two loaded processors.
constexpr unsigned kManyRunsTimeLimitSeconds = 120;

ErrorHandler makeHandle(bool console, const char *path, const char *module) {
  ErrorHandlerOptions options{};
  options.logToConsole = console ? 1 : 0;
  options.logToFile = path != nullptr ? 1 : 0;
  options.logFilePath = path;
  options.logLevel = 2;
  options.moduleName = module;
  ErrorHandler handle = nullptr;
  const StatusCode status = createErrorHandler(&handle, &options);
  if (status != ERRORLOG_OK) {
    std::fprintf(stderr, "createErrorHandler returned %u\n", status);
    std::exit(3);
  }
  return handle;
}

void writeOut(const std::string &text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Reads what fd holds now (it must be non-blocking).
std::string drain(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

int closed(char **args) {
  const int fd = std::atoi(args[0]);
  const int threads = std::atoi(args[2]);
  const int lines = std::atoi(args[3]);
  ::close(fd);
  ErrorHandler handle = makeHandle(true, args[1], "closed");
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([=] { errorlog::test::writeStressLines(handle, t, lines); });
  }
  for (auto &worker : workers) worker.join();
  destroyErrorHandler(&handle);
  return 0;
}

// The target of /proc/self/fd/N, empty when N is not open. Looking opens
// no descriptor of its own, so none can take the number being looked at.
std::string linkOf(int fd) {
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

int cloexec(char **args) {
  const int closedFd = std::atoi(args[0]);
  const std::string path = args[1];
  if (closedFd >= 0) ::close(closedFd);
  ErrorHandler handle = makeHandle(false, path.c_str(), "exec");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) logInfoMsg(handle, "line");
  });

  int sightings = 0;
  int inheritable = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sightings < 10 && std::chrono::steady_clock::now() < deadline) {
    for (int fd = 0; fd < 16; ++fd) {
      if (linkOf(fd) != path) continue;
      const int flags = ::fcntl(fd, F_GETFD);
      // Still the log file after the look: the flags are the library's (it
      // may have opened the file again under the same number, with the
      // same flags).
      if (flags < 0 || linkOf(fd) != path) continue;
      ++sightings;
      if ((flags & FD_CLOEXEC) == 0) ++inheritable;
    }
  }
  char ls[] = "ls";
  char list[] = "-l";
  char folder[] = "/proc/self/fd/";
  char *lsArgs[] = {ls, list, folder, nullptr};
  for (int i = 0; i < 5; ++i) {
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "ls", nullptr, nullptr, lsArgs, environ) == 0) ::waitpid(pid, nullptr, 0);
  }
  stop = true;
  writer.join();
  destroyErrorHandler(&handle);
  std::fprintf(stderr, "sightings %d, inheritable %d\n", sightings, inheritable);
  return 0;
}

void ignoreSignal(int) {}

// Standard output on a pipe, or on the terminal side of a pseudo-terminal
// in raw mode; returns the end the reader reads, -1 when none can be made.
int slowStandardOutput(const std::string &kind) {
  int readEnd = -1;
  int writeEnd = -1;
  if (kind == "pipe") {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    readEnd = fds[0];
    writeEnd = fds[1];
    // The smallest buffer, so writers wait on the reader at once.
    ::fcntl(writeEnd, F_SETPIPE_SZ, 4096);
  } else {
    readEnd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (readEnd < 0 || ::grantpt(readEnd) != 0 || ::unlockpt(readEnd) != 0) return -1;
    writeEnd = ::open(::ptsname(readEnd), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (writeEnd < 0 || ::tcgetattr(writeEnd, &raw) != 0) return -1;
    ::cfmakeraw(&raw);
    ::tcsetattr(writeEnd, TCSANOW, &raw);
  }
  ::dup2(writeEnd, STDOUT_FILENO);
  ::close(writeEnd);
  return readEnd;
}

int storm(char **args) {
  const int threads = std::atoi(args[2]);
  const int lines = std::atoi(args[3]);
  const int source = slowStandardOutput(args[0]);
  if (source < 0) {
    std::perror("cannot make the slow standard output");
    return 4;
  }
  struct sigaction action {};
  action.sa_handler = ignoreSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal stops a write in progress
  ::sigaction(SIGUSR1, &action, nullptr);

  // A slow reader: a little at a time, with a pause between reads.
  std::string received;
  std::thread reader([&] {
    char chunk[128];
    for (;;) {
      const ssize_t n = ::read(source, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // every writer gone (EOF, or EIO for a terminal)
      received.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  ErrorHandler handle = makeHandle(true, nullptr, "storm");
  std::atomic<int> finished{0};
  std::atomic<bool> calm{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      errorlog::test::writeStressLines(handle, t, lines);
      ++finished;
      // Still here, so the storm never signals a thread that has ended.
      while (!calm) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  std::thread sender([&] {
    while (finished < threads) {
      for (auto &worker : workers) ::pthread_kill(worker.native_handle(), SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
    calm = true;
  });
  sender.join();
  for (auto &worker : workers) worker.join();
  destroyErrorHandler(&handle);
  ::close(STDOUT_FILENO);
  reader.join();

  FILE *out = std::fopen(args[1], "wb");
  if (out == nullptr) return 5;
  std::fwrite(received.data(), 1, received.size(), out);
  return std::fclose(out) == 0 ? 0 : 5;
}

int fifoNoReader(char **args) {
  ErrorHandlerOptions options{};
  options.logToFile = 1;
  options.logFilePath = args[0];
  options.logLevel = 2;
  ErrorHandler handle = nullptr;
  const StatusCode status = createErrorHandler(&handle, &options);
  std::printf("returned %u\n", status);
  destroyErrorHandler(&handle);
  return 0;
}

int fifoStalled(char **args) {
  const int lines = std::atoi(args[1]);
  const int reader = ::open(args[0], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) return 4;
  ErrorHandler handle = makeHandle(false, args[0], "stalled");
  int failed = 0;
  for (int i = 0; i < lines; ++i) {
    if (logErrMsg(handle, 0x4030, "writer %03d line %04d %s", 0, i, errorlog::test::kStressPadding) != 0) ++failed;
  }
  destroyErrorHandler(&handle);
  writeOut(drain(reader));
  std::fprintf(stderr, "failed calls: %d\n", failed);
  return 0;
}

int fifoReaderGone(char **args) {
  const char *fifo = args[0];
  const int lines = std::atoi(args[1]);
  int failed = 0;
  const int reader = ::open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) return 4;
  ErrorHandler handle = makeHandle(false, fifo, "gone");
  if (logInfoMsg(handle, "while read") != 0) ++failed;
  writeOut(drain(reader));
  ::close(reader);
  for (int i = 0; i < lines; ++i) {
    if (logInfoMsg(handle, "after the reader left") != 0) ++failed;
  }

  std::atomic<bool> done{false};
  std::thread comings([&] {
    while (!done) {
      const int fd = ::open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  });
  for (int i = 0; i < lines; ++i) {
    if (logInfoMsg(handle, "while readers come and go") != 0) ++failed;
  }
  done = true;
  comings.join();
  destroyErrorHandler(&handle);
  std::fprintf(stderr, "failed calls: %d\n", failed);
  return 0;
}

int fileSizeLimit(char **args) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::strtoul(args[1], nullptr, 10);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
  const bool raise = std::strcmp(args[2], "raise") == 0;
  if (raise || std::strcmp(args[2], "ignore") == 0) ::signal(SIGXFSZ, SIG_IGN);
  const int lines = std::atoi(args[3]);
  ErrorHandler handle = makeHandle(false, args[0], "fsize");
  for (int i = 0; i < lines; ++i) {
    const StatusCode status = logErrMsg(handle, 0x4030, "writer %03d line %04d %s", 0, i, errorlog::test::kStressPadding);
    std::printf("returned %u\n", status);
    std::fflush(stdout);
  }
  if (raise) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
    std::printf("returned %u\n", logInfoMsg(handle, "after the limit was raised"));
  }
  destroyErrorHandler(&handle);
  return 0;
}

#if defined(__SANITIZE_THREAD__)
#define ERRORLOG_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ERRORLOG_THREAD_SANITIZER 1
#endif
#endif

#if defined(ERRORLOG_THREAD_SANITIZER)
extern "C" void AnnotateIgnoreWritesBegin(const char *file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char *file, int line);
#endif

// Closes standard output under the logging threads' feet. That is the fault
// played, so ThreadSanitizer is told not to take the close for a race with
// their writes.
void closeStandardOutputNow() {
#if defined(ERRORLOG_THREAD_SANITIZER)
  AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
  ::close(STDOUT_FILENO);
#if defined(ERRORLOG_THREAD_SANITIZER)
  AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
#endif
}

// Waits, with a generous bound, until count reaches target.
void waitUntil(const std::atomic<int> &count, int target) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count.load() < target && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

int closeStdout(char **args) {
  const int runs = std::atoi(args[0]);
  const std::string path = args[1];
  const int threads = std::atoi(args[2]);
  const int lines = std::atoi(args[3]);
  for (int run = 0; run < runs; ++run) {
    std::fflush(stdout);
    const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) return 4;
    const std::string file = path + "." + std::to_string(run);
    ErrorHandler handle = makeHandle(true, file.c_str(), "closed");
    std::atomic<int> written{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (int i = 0; i < lines; ++i) {
          logErrMsg(handle, 0x4030, "run %03d writer %d line %03d %s", run, t, i, errorlog::test::kStressPadding);
          ++written;
        }
      });
    }
    // A different moment each run, spread over the whole of it.
    waitUntil(written, static_cast<int>((run * 7919L) % (threads * lines)));
    closeStandardOutputNow();
    for (auto &worker : workers) worker.join();
    destroyErrorHandler(&handle);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::clearerr(stdout);
  }
  return 0;
}

int stderrDiagnostics(char **args) {
  if (std::strcmp(args[0], "devnull") == 0) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDERR_FILENO) < 0) return 4;
    ::close(null);
  } else {
    ::close(STDERR_FILENO);
  }
  const int lines = std::atoi(args[2]);
  ErrorHandler handle = makeHandle(false, args[1], "diag");
  std::atomic<bool> done{false};
  std::thread logger([&] {
    errorlog::test::writeStressLines(handle, 0, lines);
    done = true;
  });
  long diagnostics = 0;
  char text[48];
  while (!done) {
    const int length = std::snprintf(text, sizeof text, "diagnostic %ld\n", diagnostics++);
    // Whether a diagnostic reaches standard error is not what is tested.
    if (::write(STDERR_FILENO, text, static_cast<std::size_t>(length)) < 0) continue;
  }
  logger.join();
  destroyErrorHandler(&handle);
  std::printf("diagnostics %ld\n", diagnostics);
  return 0;
}

int fullDisk(char **args) {
  const std::string dir = args[0];
  const int lines = std::atoi(args[2]);
  // A namespace of its own, so the tmpfs goes with the process and no
  // other program ever sees it.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("errorlog-full", dir.c_str(), "tmpfs", 0, "size=16k") != 0) {
    std::perror("cannot mount a small tmpfs");
    return 4;
  }
  const std::string log = dir + "/app.log";
  ErrorHandler handle = makeHandle(false, log.c_str(), "full");
  for (int i = 0; i < lines; ++i) logErrMsg(handle, 0x4030, "writer %03d line %04d %s", 0, i, errorlog::test::kStressPadding);
  if (::mount("errorlog-full", dir.c_str(), "tmpfs", MS_REMOUNT, "size=64k") != 0) return 5;
  logInfoMsg(handle, "after space freed");
  destroyErrorHandler(&handle);
  std::ifstream from(log, std::ios::binary);
  std::ofstream to(args[1], std::ios::binary);
  to << from.rdbuf();
  return to.good() ? 0 : 5;
}

struct Mode {
  const char *name;
  int arguments;
  int (*run)(char **args);
  unsigned timeLimitSeconds = kTimeLimitSeconds;
};

constexpr Mode kModes[] = {
    {"closed", 4, closed},
    {"cloexec", 2, cloexec},
    {"storm", 4, storm},
    {"fifo-no-reader", 1, fifoNoReader},
    {"fifo-stalled", 2, fifoStalled},
    {"fifo-reader-gone", 2, fifoReaderGone},
    {"fsize", 4, fileSizeLimit},
    {"close-stdout", 4, closeStdout, kManyRunsTimeLimitSeconds},
    {"stderr-diagnostics", 3, stderrDiagnostics},
    {"full-disk", 3, fullDisk},
};

}  // namespace

int main(int argc, char **argv) {
  const Mode *mode = nullptr;
  for (const Mode &candidate : kModes) {
    if (argc >= 2 && std::strcmp(argv[1], candidate.name) == 0 && argc == candidate.arguments + 2) mode = &candidate;
  }
  if (mode == nullptr) {
    std::fprintf(stderr, "usage: see the head of fault_writer.cpp\n");
    return 2;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return 2;
  if (child == 0) {
    // The test program ignores SIGPIPE, and an ignored signal stays ignored
    // across exec: every fault starts from the default dispositions.
    for (int signal : {SIGPIPE, SIGXFSZ, SIGALRM}) ::signal(signal, SIG_DFL);
    ::alarm(mode->timeLimitSeconds);
    std::exit(mode->run(argv + 2));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "ended: signal %d\n", WTERMSIG(status));
  } else {
    std::fprintf(stderr, "ended: exit %d\n", WEXITSTATUS(status));
  }
  return 0;
}
