// errorlog tool: text fitted to columns.
#include "columns.hpp"

#include "escape.hpp"

namespace errorlog::tool::summary {

namespace {

// Fits log text to a table: safeText escapes it, fitted cuts it to a width and padded fills it up.
// Widths are counted by columnsOf, which skips UTF-8 continuation bytes. fitted knows an escape by
// its backslash, so it expects text that is already escaped.
constexpr std::string_view kCutMark = "...";

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string safeText(std::string_view bytes) {
  std::string out;
  appendEscaped(out, bytes, Escapes::line);
  return out;
}

std::size_t columnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) columns += isContinuation(c) ? 0 : 1;
  return columns;
}

std::string fitted(std::string_view text, std::size_t columns) {
  if (columnsOf(text) <= columns) return std::string(text);
  // No room for text beside the mark: a width of 2 gives "..", 0 gives an empty string.
  if (columns <= kCutMark.size()) return std::string(kCutMark.substr(0, columns));
  const std::size_t keep = columns - kCutMark.size();
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    // Stops at the first byte of the code point after the kept ones. "abcdefgh" in 6 columns has
    // keep 3, so end is 3 and the result "abc...".
    if (!isContinuation(text[end]) && seen++ == keep) break;
  }
  // An escape is never split: "\x1" would read as another byte.
  const std::size_t backslash = text.rfind('\\', end == 0 ? 0 : end - 1);
  if (backslash != std::string_view::npos && end - backslash < 4 && end > backslash) {
    const char after = backslash + 1 < text.size() ? text[backslash + 1] : '\0';
    // \x1b is four characters, \t two.
    const std::size_t escapeLength = after == 'x' ? 4 : 2;
    if (end - backslash < escapeLength) end = backslash;
  }
  std::string out(text.substr(0, end));
  out += kCutMark;
  return out;
}

std::string padded(std::string_view text, std::size_t columns, bool right) {
  const std::size_t have = columnsOf(text);
  const std::string fill(have < columns ? columns - have : 0, ' ');
  return right ? fill + std::string(text) : std::string(text) + fill;
}

}  // namespace errorlog::tool::summary
