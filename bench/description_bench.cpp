// Benchmarks: describing codes, beside the C library's strerror; folding
// and describing sense data.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "allocation_counter.hpp"
#include "errorlog.h"

namespace {

// Table codes, gaps, sense-derived codes (with and without a row of their
// own) and pending codes, as a log full of them would mix them.
constexpr StatusCode kCodes[] = {
    0x0,        0x4030,     0x402,      0x112,      0x8053,     0x45885202, 0x4F885200, 0x45810D02,
    0x45FF5102, 0x40003000, 0x80000000, 0xFFFFFFFF, 0x1103,     0x100000,   0x50000000, 0x20001,
};

constexpr int kErrnos[] = {0,      EPERM,  ENOENT, EIO,       EACCES, EEXIST,    ENOTDIR, EISDIR,
                           EINVAL, ENOSPC, EPIPE,  ENAMETOOLONG, ENOSYS, ETIMEDOUT, 9999,   EAGAIN};

static_assert(sizeof kCodes / sizeof kCodes[0] == sizeof kErrnos / sizeof kErrnos[0]);

void description_errorlog(benchmark::State &state) {
  const errorlog::bench::AllocationProbe probe;
  for (auto _ : state) {
    for (StatusCode code : kCodes) benchmark::DoNotOptimize(getErrorDescription(code));
  }
  probe.report(state);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kCodes)));
}
BENCHMARK(description_errorlog);

void description_strerror(benchmark::State &state) {
  for (auto _ : state) {
    for (int error : kErrnos) benchmark::DoNotOptimize(std::strerror(error));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kErrnos)));
}
BENCHMARK(description_strerror);

void sense_code_and_fields(benchmark::State &state) {
  std::uint8_t sense[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0a, 0, 0, 0, 0, 0x88, 0x52, 0, 0, 0, 0};
  char fields[ERRORLOG_KELM_DESCRIPTION_LENGTH];
  const errorlog::bench::AllocationProbe probe;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sense);
    const StatusCode code = formKELMErrorCode(0x02, sense, sizeof sense);
    getKELMErrorDescription(code, fields, sizeof fields);
    benchmark::DoNotOptimize(fields);
  }
  probe.report(state);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(sense_code_and_fields);

}  // namespace
