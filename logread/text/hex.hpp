// logread: hexadecimal and decimal digits, read and written, for every
// reader of codes, offsets and bytes.
#pragma once

#include <array>
#include <cstdint>

namespace errorlog::logread::text {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value of each byte as a hex digit: 0-15 for a digit, 16 for any other
// byte (a value with bit 4 set, which lets a run of digits be checked with
// one test at its end). The log writes its hex in lower case and its
// grammar reads only that; people write either case.
constexpr std::array<std::uint8_t, 256> hexValues(bool upperCaseToo) {
  std::array<std::uint8_t, 256> table{};
  table.fill(16);
  for (int i = 0; i < 10; ++i) table[static_cast<std::size_t>('0' + i)] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 6; ++i) {
    table[static_cast<std::size_t>('a' + i)] = static_cast<std::uint8_t>(10 + i);
    if (upperCaseToo) table[static_cast<std::size_t>('A' + i)] = static_cast<std::uint8_t>(10 + i);
  }
  return table;
}
inline constexpr std::array<std::uint8_t, 256> kHexValue = hexValues(true);
inline constexpr std::array<std::uint8_t, 256> kLowerHexValue = hexValues(false);

constexpr unsigned hexValue(char c) { return kHexValue[static_cast<unsigned char>(c)]; }
constexpr unsigned lowerHexValue(char c) { return kLowerHexValue[static_cast<unsigned char>(c)]; }
constexpr bool isHexDigit(char c) { return hexValue(c) < 16; }
constexpr bool isLowerHexDigit(char c) { return lowerHexValue(c) < 16; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace errorlog::logread::text
