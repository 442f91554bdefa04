// Benchmarks: log lines to a file and to the console, beside the floor of
// the same line written by hand; lines from several threads; lines appended
// to a file that is already large; a 4 KiB data dump.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "bench_files.hpp"
#include "errorlog.h"
#include "floor.hpp"

namespace {

using errorlog::bench::AllocationProbe;
using errorlog::bench::benchFile;

ErrorHandler makeHandle(bool console, const std::string &path, std::uint8_t level = 3) {
  ErrorHandlerOptions options{};
  options.logToConsole = console ? 1 : 0;
  options.logToFile = path.empty() ? 0 : 1;
  options.logFilePath = path.empty() ? nullptr : path.c_str();
  options.logLevel = level;
  options.moduleName = "bench";
  ErrorHandler handle = nullptr;
  createErrorHandler(&handle, &options);
  return handle;
}

// The same error line as the floor's, through the handle, which the
// benchmark then destroys.
void logErrorLines(benchmark::State &state, ErrorHandler handle) {
  const AllocationProbe probe;
  for (auto _ : state) logErrMsg(handle, 0x4030, "cannot open LD %d", 3);
  probe.report(state);
  destroyErrorHandler(&handle);
  state.SetItemsProcessed(state.iterations());
}

void file_line_errorlog(benchmark::State &state) { logErrorLines(state, makeHandle(false, benchFile("file_line.log"))); }
BENCHMARK(file_line_errorlog);

void file_line_floor(benchmark::State &state) {
  const std::string path = benchFile("file_line_floor.log");
  for (auto _ : state) errorlog::bench::appendFloorLine(path.c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(file_line_floor);

// Standard output is /dev/null for the whole run (see the main).
void console_line_errorlog(benchmark::State &state) { logErrorLines(state, makeHandle(true, "")); }
BENCHMARK(console_line_errorlog);

void console_line_printf_fflush(benchmark::State &state) {
  for (auto _ : state) errorlog::bench::printFloorLine();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(console_line_printf_fflush);

// One handle shared by every thread, appending to one file.
ErrorHandler gSharedHandle = nullptr;

void file_line_threads(benchmark::State &state) {
  if (state.thread_index() == 0) gSharedHandle = makeHandle(false, benchFile("threads.log"));
  for (auto _ : state) logErrMsg(gSharedHandle, 0x4030, "cannot open LD %d", 3);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) destroyErrorHandler(&gSharedHandle);
}
BENCHMARK(file_line_threads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// A line costs the same at the end of a large file as at the end of an
// empty one: the file is grown (sparsely) to the size first.
void file_line_large_file(benchmark::State &state) {
  const std::string path = benchFile("large.log");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(state.range(0))) != 0) {
    state.SkipWithError("cannot grow the file");
    return;
  }
  ::close(fd);
  logErrorLines(state, makeHandle(false, path));
}
BENCHMARK(file_line_large_file)->Arg(0)->Arg(int64_t{1} << 30)->Arg(int64_t{16} << 30);

void data_dump_4k(benchmark::State &state) {
  const std::string path = benchFile("dump.log");
  ErrorHandler handle = makeHandle(false, path);
  std::vector<std::uint8_t> data(4096);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  const AllocationProbe probe;
  for (auto _ : state) logDataMsg(handle, data.data(), static_cast<std::uint32_t>(data.size()), "read");
  probe.report(state);
  destroyErrorHandler(&handle);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(data_dump_4k);

}  // namespace
