// Benchmark input: a log as a busy installation writes it, made through the
// library: several threads, each a writer of its own, logging until the
// file holds the size asked for. With dumps, about half the bytes are hex
// dumps of 1 to 400 bytes, whose lines interleave with the other writers'
// as concurrent appends do; without, message lines of every kind alone.
//
//   mixed_log_writer PATH MEBIBYTES THREADS dumps|messages
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "errorlog.h"

namespace {

std::uint64_t sizeOf(const char *path) {
  struct stat status {};
  return ::stat(path, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

void writeUntil(ErrorHandler handle, const char *path, std::uint64_t bytes, bool dumps, unsigned seed,
                std::atomic<bool> &done) {
  static constexpr StatusCode kCodes[] = {0x4030, 0x45885202, 0x103, 0x42040100, 0x402, 0x44110000};
  std::mt19937 random(seed);
  std::vector<std::uint8_t> data(400);
  for (std::uint64_t n = 0; !done.load(std::memory_order_relaxed); ++n) {
    // Every 64 lines the writer looks at the size; the first to see it
    // reached stops the others.
    if (n % 64 == 0 && sizeOf(path) >= bytes) done = true;
    const unsigned choice = random() % 10;
    if (dumps && random() % 100 < 12) {
      const std::size_t length = 1 + random() % 400;
      for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(random());
      logDataMsg(handle, data.data(), static_cast<std::uint32_t>(length), "inquiry page %u", choice);
    } else if (choice < 5) {
      logInfoMsg(handle, "poll %llu: 8 drives online, cache on", static_cast<unsigned long long>(n));
    } else if (choice < 8) {
      logErrMsg(handle, kCodes[random() % std::size(kCodes)], "command %u to LD %u failed", choice, choice % 16);
    } else {
      errno = static_cast<int>(1 + random() % 40);
      logSysErrMsg(handle, "cannot open /dev/ctl%u", choice % 4);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) return 2;
  const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
  const int threads = std::atoi(argv[3]);
  const bool dumps = std::strcmp(argv[4], "dumps") == 0;
  ErrorHandlerOptions options{};
  options.logToFile = 1;
  options.logLevel = 3;
  options.logFilePath = argv[1];
  options.moduleName = "bench";
  ErrorHandler handle = nullptr;
  if (createErrorHandler(&handle, &options) != ERRORLOG_OK) return 1;
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] { writeUntil(handle, argv[1], bytes, dumps, 1234u + static_cast<unsigned>(t), done); });
  }
  for (auto &worker : workers) worker.join();
  destroyErrorHandler(&handle);
  return 0;
}
