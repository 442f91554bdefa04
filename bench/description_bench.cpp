// Benchmarks: describing codes, beside the C library's strerror and its
// plain array index strerrordesc_np; folding and describing sense data.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "allocation_counter.hpp"
#include "errorlog.h"
#include "status/sense_table.hpp"
#include "status/status_table.hpp"

namespace {

using errorlog::bench::AllocationProbe;
using errorlog::status::kSenseRows;
using errorlog::status::kStatusRows;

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
  const AllocationProbe probe;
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

// The mixes below are drawn once, with fixed seeds, and are long enough
// that the branch predictor cannot learn them: each call meets its code as
// a log read in any order would hand it over.
constexpr std::size_t kMixLength = 4096;

template <typename Draw>
std::vector<std::uint32_t> drawMix(std::uint32_t seed, Draw draw) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> mix(kMixLength);
  for (std::uint32_t &value : mix) value = draw(random);
  return mix;
}

template <typename Row, std::size_t N>
const Row &anyRow(const Row (&rows)[N], std::mt19937 &random) {
  return rows[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

// The status table's codes, in random order.
const std::vector<std::uint32_t> &tableCodes() {
  static const auto mix = drawMix(1, [](std::mt19937 &random) { return anyRow(kStatusRows, random).code; });
  return mix;
}

// Sense-derived codes: half made from a row of the firmware error table,
// half drawn from the whole sense-derived range, where most have no row.
const std::vector<std::uint32_t> &senseCodes() {
  static const auto mix = drawMix(2, [](std::mt19937 &random) {
    const std::uint32_t any = ERRORLOG_KELM_BASE | (random() & 0x0FFFFFFFu);
    if (random() & 1) return any;
    const auto &row = anyRow(kSenseRows, random);
    return (any & 0xFF0000FFu) | std::uint32_t{row.asc} << 16 | std::uint32_t{row.ascq} << 8;
  });
  return mix;
}

// Any 32-bit value.
const std::vector<std::uint32_t> &randomCodes() {
  static const auto mix = drawMix(3, [](std::mt19937 &random) { return static_cast<std::uint32_t>(random()); });
  return mix;
}

// The C library's error numbers that have a text, as the references' mix.
const std::vector<std::uint32_t> &errorNumbers() {
  static const auto mix = [] {
    int count = 0;
    for (int error = 0; error < 4096; ++error) {
      if (strerrordesc_np(error) != nullptr) count = error + 1;
    }
    return drawMix(4, [count](std::mt19937 &random) {
      return static_cast<std::uint32_t>(std::uniform_int_distribution<int>(0, count - 1)(random));
    });
  }();
  return mix;
}

void describeMix(benchmark::State &state, const std::vector<std::uint32_t> &mix) {
  const AllocationProbe probe;
  for (auto _ : state) {
    for (std::uint32_t code : mix) benchmark::DoNotOptimize(getErrorDescription(code));
  }
  probe.report(state);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mix.size()));
}

void description_table_codes_errorlog(benchmark::State &state) { describeMix(state, tableCodes()); }
BENCHMARK(description_table_codes_errorlog);

void description_sense_codes_errorlog(benchmark::State &state) { describeMix(state, senseCodes()); }
BENCHMARK(description_sense_codes_errorlog);

void description_random_codes_errorlog(benchmark::State &state) { describeMix(state, randomCodes()); }
BENCHMARK(description_random_codes_errorlog);

// glibc's text of an error number without translation: a bounds check and
// an array index, the floor for a lookup by number.
void description_strerrordesc_np(benchmark::State &state) {
  const auto &mix = errorNumbers();
  for (auto _ : state) {
    for (std::uint32_t error : mix) benchmark::DoNotOptimize(strerrordesc_np(static_cast<int>(error)));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mix.size()));
}
BENCHMARK(description_strerrordesc_np);

void description_strerror_random(benchmark::State &state) {
  const auto &mix = errorNumbers();
  for (auto _ : state) {
    for (std::uint32_t error : mix) benchmark::DoNotOptimize(std::strerror(static_cast<int>(error)));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mix.size()));
}
BENCHMARK(description_strerror_random);

void sense_code_and_fields(benchmark::State &state) {
  std::uint8_t sense[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0a, 0, 0, 0, 0, 0x88, 0x52, 0, 0, 0, 0};
  char fields[ERRORLOG_KELM_DESCRIPTION_LENGTH];
  const AllocationProbe probe;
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
