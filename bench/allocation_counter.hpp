// Benchmarks: counting the heap allocations a benchmark's loop makes.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace errorlog::bench {

// Heap allocations (malloc, calloc, realloc, operator new) so far, in every
// thread of the process.
std::uint64_t heapAllocations();

// Counts the allocations of the code between its making and report(), and
// shows them per iteration as the benchmark's "allocs" counter: 0 for every
// logging call after its handle exists.
class AllocationProbe {
 public:
  AllocationProbe() : start_(heapAllocations()) {}
  void report(benchmark::State &state) const {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(heapAllocations() - start_),
                                                  benchmark::Counter::kAvgIterations);
  }

 private:
  std::uint64_t start_;
};

}  // namespace errorlog::bench
