// Test support: a process that appends lines to a log file from several
// threads through one handle, for the tests of many processes sharing one
// file.
//
//   stress_writer PATH FIRST_WRITER THREADS LINES
//
// Thread t writes LINES lines as writer FIRST_WRITER + t.
#include <cstdlib>
#include <thread>
#include <vector>

#include "errorlog.h"
#include "stress_lines.hpp"

int main(int argc, char **argv) {
  if (argc != 5) return 2;
  const int first = std::atoi(argv[2]);
  const int threads = std::atoi(argv[3]);
  const int lines = std::atoi(argv[4]);
  ErrorHandlerOptions options{};
  options.logToFile = 1;
  options.logLevel = 1;
  options.logFilePath = argv[1];
  options.moduleName = "proc";
  ErrorHandler handle = nullptr;
  if (createErrorHandler(&handle, &options) != ERRORLOG_OK) return 1;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([=] { errorlog::test::writeStressLines(handle, first + t, lines); });
  }
  for (auto &worker : workers) worker.join();
  destroyErrorHandler(&handle);
  return 0;
}
