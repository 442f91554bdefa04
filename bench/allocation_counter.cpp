// Benchmarks: counting heap allocations by standing in for the C library's
// allocator in this program (the library included, through the dynamic
// linker's symbol interposition), forwarding every call to glibc's own.
#include "allocation_counter.hpp"

#include <atomic>
#include <cstddef>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
}

namespace {

std::atomic<std::uint64_t> gAllocations{0};

}  // namespace

extern "C" {

void *malloc(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}

void *realloc(void *pointer, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(pointer, size);
}

}  // extern "C"

namespace errorlog::bench {

std::uint64_t heapAllocations() { return gAllocations.load(std::memory_order_relaxed); }

}  // namespace errorlog::bench
