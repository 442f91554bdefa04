// Benchmarks: a widely used C++ logger's file sink, flushing every line,
// as the reference a user would weigh this library against. Built only
// where its package is installed.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "bench_files.hpp"

namespace {

void file_line_reference_logger(benchmark::State &state) {
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(errorlog::bench::benchFile("reference.log"));
  spdlog::logger logger("bench", sink);
  logger.flush_on(spdlog::level::trace);
  for (auto _ : state) logger.error("cannot open LD {} - (0x{:x}) {}", 3, 0x4030, "logical drive not found");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(file_line_reference_logger);

}  // namespace
