// errorlog tool: reading codes and bytes from the command line.
#include "arguments.hpp"

#include <cstdio>
#include <string_view>

#include "logread/text/hex.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

using logread::text::hexValue;
using logread::text::isHexDigit;

// Turns command line text into numbers and bytes. parseNumber reads one value and parseHexBytes a
// list of words, which it first parts with splitWords; both share this prefix test and leave a
// message in error when they fail. A bare "0x" passes here, and the callers then refuse it because
// no digits are left.
bool hasHexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

// Unlike std::isspace, this is defined for negative char values too.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words are views into text, so the caller must keep its characters alive.
std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    // After trailing white space start equals i, and no empty word is added.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t max,
                                         std::string_view what, std::string &error) {
  const bool hex = hasHexPrefix(text);
  const std::string_view digits = hex ? text.substr(2) : text;
  const unsigned base = hex ? 16 : 10;
  std::uint64_t value = 0;
  bool valid = !digits.empty();
  for (char c : digits) {
    // Comparing with base refuses the a in a decimal 12a, and needs hexValue to give 16 or more
    // for a character that is no hex digit.
    const unsigned digit = hexValue(c);
    if (digit >= base) {
      valid = false;
      break;
    }
    // Saturate instead of wrapping, so a long run of digits stays "too big".
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;
  }
  if (!valid) {
    const bool vowel = !what.empty() && std::string_view("aeiou").find(what.front()) != std::string_view::npos;
    error = (vowel ? "not an " : "not a ") + std::string(what) + ": " + shown(text);
    return std::nullopt;
  }
  // The saturated 0x100000000 is above every possible max, so it ends here and the cast below
  // loses nothing.
  if (value > max) {
    char limit[16];
    std::snprintf(limit, sizeof limit, "0x%x", static_cast<unsigned>(max));
    error = std::string(what) + " above " + limit + ": " + shown(text);
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Bytes are appended as words are read, so after a failure those of the earlier words are still in
// bytes.
bool parseHexBytes(const std::vector<std::string> &args, std::vector<std::uint8_t> &bytes,
                   std::string &error) {
  for (const std::string &arg : args) {
    for (std::string_view word : splitWords(arg)) {
      const bool prefixed = hasHexPrefix(word);
      const std::string_view digits = prefixed ? word.substr(2) : word;
      bool valid = !digits.empty();
      for (char c : digits) valid = valid && isHexDigit(c);
      if (!valid) {
        error = "not a hex byte: " + shown(word);
        return false;
      }
      // A prefixed word is one byte whatever its length: 0x0005 gives 05, while 0005 gives 00 05.
      if (prefixed || digits.size() <= 2) {
        std::uint32_t value = 0;
        for (char c : digits) {
          value = value * 16 + hexValue(c);
          // Stopping at the first excess keeps value at 4095 or less, so a long word cannot wrap
          // back into range.
          if (value > 0xFF) break;
        }
        if (value > 0xFF) {
          error = "byte above 0xff: " + shown(word);
          return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        continue;
      }
      if (digits.size() % 2 != 0) {
        error = "odd number of hex digits: " + shown(word);
        return false;
      }
      for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hexValue(digits[i]) << 4 | hexValue(digits[i + 1])));
      }
    }
  }
  return true;
}

}  // namespace errorlog::tool
