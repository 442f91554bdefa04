// errorlog tool: the operating system's part on POSIX systems.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>

#include "system.hpp"

namespace errorlog::tool {

namespace {

int pollOnce(pollfd &entry) {
  int n;
  do {
    n = ::poll(&entry, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Writes all of bytes to fd, a write cut short or stopped by a signal taking
// another round; false with errno set when fd refuses them.
bool writeAll(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int openForReading(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

long readSome(int fd, char *buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

void closeDescriptor(int fd) { ::close(fd); }

bool readWouldNotWait(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return pollOnce(entry) > 0;
}

void readStandardInputAsBytes() {}

std::optional<std::uint64_t> regularFileSize(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

bool fileOffsets(const std::string &path, std::uint64_t &start) {
  start = 0;
  struct stat status {};
  if (path != "-") return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  if (::fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (at < 0) return false;
  start = static_cast<std::uint64_t>(at);
  return true;
}

void enlargeOutputPipe(std::size_t bytes) {
#if defined(F_SETPIPE_SZ)
  // The kernel rounds the size up and refuses more than its limit for the
  // user; on anything but a pipe the call fails and changes nothing.
  ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(bytes));
#else
  static_cast<void>(bytes);
#endif
}

bool outputReaderGone() {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
  // A pipe's writing end polls POLLERR once no reader is left; no events
  // need asking for that.
  pollfd entry{STDOUT_FILENO, 0, 0};
  return pollOnce(entry) > 0 && (entry.revents & POLLERR) != 0;
}

struct PassedOutput::State {
  int saved = -1;    // the real standard output
  int reading = -1;  // the pipe's reading end
  std::atomic<int> error{0};
  std::thread copier;
};

namespace {

// A pipe whose ends are close-on-exec descriptors above 2.
bool pipeAboveStandardStreams(int (&ends)[2]) {
  int made[2];
  if (::pipe(made) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = ::fcntl(made[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(made[i]);
    if (ends[i] < 0) {
      if (i == 1) ::close(ends[0]);
      errno = error;
      return false;
    }
  }
  return true;
}

// The copier's loop. A reader of standard output that has gone raises
// SIGPIPE at the write, which would end the tool: in this thread the signal
// is blocked, so the write fails with EPIPE instead and is reported as any
// other, and the signal it left pending is taken here.
void passOn(PassedOutput::State &state) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  char buffer[64 * 1024];
  for (;;) {
    const long n = readSome(state.reading, buffer, sizeof buffer);
    if (n <= 0) break;
    if (state.error.load() != 0 || writeAll(state.saved, buffer, static_cast<std::size_t>(n))) continue;
    state.error.store(errno);
    if (errno == EPIPE) {
      const timespec now{};
      while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
  }
}

}  // namespace

PassedOutput::PassedOutput() = default;

PassedOutput::~PassedOutput() { finish(); }

int PassedOutput::start() {
  if (state_) return 0;
  auto state = std::make_unique<State>();
  std::fflush(stdout);
  state->saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (state->saved < 0) return errno;
  // Both ends above 2: a closed standard input would otherwise become the
  // pipe's reading end, read by the tool as its input.
  int ends[2];
  if (!pipeAboveStandardStreams(ends)) {
    const int error = errno;
    ::close(state->saved);
    return error;
  }
  state->reading = ends[0];
  try {
    state->copier = std::thread(passOn, std::ref(*state));
  } catch (const std::system_error &) {
    for (int fd : {ends[0], ends[1], state->saved}) ::close(fd);
    return EAGAIN;
  }
  // The pipe's writing end becomes descriptor 1, its only one: once it is
  // put back, the copier reads the end of the pipe.
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  state_ = std::move(state);
  return 0;
}

int PassedOutput::error() const { return state_ ? state_->error.load() : 0; }

void PassedOutput::finish() {
  if (!state_ || state_->saved < 0) return;
  std::fflush(stdout);
  ::dup2(state_->saved, STDOUT_FILENO);
  state_->copier.join();
  ::close(state_->saved);
  ::close(state_->reading);
  state_->saved = -1;
}

void setLastError(int error) { errno = error; }

unsigned processorsForThisProcess() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
  // A fixed threshold also stops glibc raising it after each large free.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::optional<FileNumbers> regularFileNumbers(const std::string &path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileNumbers{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

long readAt(int fd, char *buffer, std::size_t size, std::uint64_t offset) {
  ssize_t n;
  do {
    n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

std::vector<std::string> directoryNames(const std::string &directory) {
  std::vector<std::string> names;
  DIR *listing = ::opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent *entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

const char *replaceFileDurably(const std::string &path, const std::string &text) {
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return "a temporary file beside it";
  const auto giveUp = [&](const char *step) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = error;
    return step;
  };
  if (!writeAll(fd, text.data(), text.size())) return giveUp("writing");
  if (::fsync(fd) != 0) return giveUp("flushing");
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return "renaming";
  }
  // The rename is only lasting once the directory is.
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return "opening its directory";
  const int synced = ::fsync(dir);
  const int error = errno;
  ::close(dir);
  errno = error;
  return synced != 0 ? "flushing its directory" : nullptr;
}

namespace {

volatile std::sig_atomic_t stopFlag = 0;

extern "C" void onStopSignal(int) { stopFlag = 1; }

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in a system call ends, and the loop looks.
  action.sa_flags = 0;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool stopAsked() { return stopFlag != 0; }

void *loadLibrary(const char *name, std::string &error) {
  void *library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *reason = ::dlerror();
    error = reason != nullptr ? reason : "not found";
  }
  return library;
}

void *librarySymbol(void *library, const char *name) { return ::dlsym(library, name); }


}  // namespace errorlog::tool
