// Test support: what bundle_writer writes, shared with the tests that read
// its logs back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace errorlog::test {

// The plain code of its err lines, and the two system error values of its
// syserr lines (EACCES and ENOENT on POSIX).
inline constexpr std::uint32_t kBundlePlainCode = 0x4030;
inline constexpr int kBundleErrnoA = 13;
inline constexpr int kBundleErrnoB = 2;

// Each round's dump: 1 to 48 bytes, so that dumps of one, two and three
// lines interleave; often several writers' of the same length at once.
inline std::size_t bundleDumpLength(int writer, int round) {
  return 1 + static_cast<std::size_t>(writer * 7 + round * 13) % 48;
}

inline std::uint8_t bundleDumpByte(int writer, int round, std::size_t at) {
  return static_cast<std::uint8_t>(writer * 37 + round * 11 + static_cast<int>(at) * 3);
}

}  // namespace errorlog::test
