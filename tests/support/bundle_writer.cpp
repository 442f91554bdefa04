// Test support: a process that writes a host's log as an installation
// would, from several threads through one handle: informational lines,
// data dumps that interleave with the other threads' (and the other
// processes') lines, err lines of a plain and a sense-derived code, and
// system errors.
//
//   bundle_writer PATH MODULE FIRST_WRITER THREADS ROUNDS
//
// Thread t writes ROUNDS rounds as writer FIRST_WRITER + t. Every line
// names its writer and round ("w12 r3 ..."), and a dump's bytes follow from
// them (bundleDumpByte), so that a reader of the log can tell what each
// line should hold. At the end one thread logs a data header without its
// bytes and another then dumps as many bytes, so that however the threads
// ran, the log has dump lines that fit two headers.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "bundle_lines.hpp"
#include "errorlog.h"

namespace {

void setLastError(int error) {
#if defined(_WIN32)
  SetLastError(static_cast<DWORD>(error));
#else
  errno = error;
#endif
}

void writeDump(ErrorHandler handle, int writer, int round) {
  using namespace errorlog::test;
  std::vector<std::uint8_t> bytes(bundleDumpLength(writer, round));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = bundleDumpByte(writer, round, i);
  logDataMsg(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), "w%d r%d inquiry", writer, round);
}

void writeRounds(ErrorHandler handle, int writer, int rounds) {
  using namespace errorlog::test;
  // Fixed-format sense data: ILLEGAL REQUEST, ASC 0x88, ASCQ 0x52.
  std::uint8_t sense[18] = {0x70, 0, 0x05};
  sense[12] = 0x88;
  sense[13] = 0x52;
  const StatusCode senseCode = formKELMErrorCode(0x02, sense, sizeof sense);
  for (int round = 0; round < rounds; ++round) {
    logInfoMsg(handle, "w%d r%d poll", writer, round);
    writeDump(handle, writer, round);
    logErrMsg(handle, kBundlePlainCode, "w%d r%d open LD", writer, round);
    if (round % 2 == 1) logErrMsg(handle, senseCode, "w%d r%d rebuild", writer, round);
    if (round % 3 == 2) {
      setLastError(round % 2 == 0 ? kBundleErrnoA : kBundleErrnoB);
      logSysErrMsg(handle, "w%d r%d open /dev/sg%d", writer, round, writer);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6) return 2;
  const int first = std::atoi(argv[3]);
  const int threads = std::atoi(argv[4]);
  const int rounds = std::atoi(argv[5]);
  ErrorHandlerOptions options{};
  options.logToFile = 1;
  options.logLevel = 3;
  options.logFilePath = argv[1];
  options.moduleName = argv[2];
  ErrorHandler handle = nullptr;
  if (createErrorHandler(&handle, &options) != ERRORLOG_OK) return 1;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back([=] { writeRounds(handle, first + t, rounds); });
  for (auto &worker : workers) worker.join();
  // Round ROUNDS is no thread's own.
  const std::size_t length = errorlog::test::bundleDumpLength(first, rounds);
  logDataMsg(handle, nullptr, static_cast<std::uint32_t>(length), "w%d r%d header alone", first, rounds);
  std::thread([=] { writeDump(handle, first, rounds); }).join();
  destroyErrorHandler(&handle);
  return 0;
}
