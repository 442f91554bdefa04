// errorlog: compile-time checks shared by the description tables.
#pragma once

#include <cstddef>

namespace errorlog::status {

// True when key(rows[i]) rises strictly from each row to the next: sorted
// as the tables are listed, and free of duplicate keys, which no lookup
// could tell apart, in one pass.
template <typename Row, std::size_t N, typename KeyOf>
constexpr bool strictlyAscending(const Row (&rows)[N], KeyOf keyOf) {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(keyOf(rows[i - 1]) < keyOf(rows[i]))) return false;
  }
  return true;
}

// True when every row has a text to return: a lookup hands these pointers
// out as they are, so none may be null or empty.
template <typename Row, std::size_t N>
constexpr bool allTextsPresent(const Row (&rows)[N]) {
  for (const Row &row : rows) {
    if (row.text == nullptr || row.text[0] == '\0') return false;
  }
  return true;
}

// The length of the longest text in rows, for buffers that must hold any
// of them.
template <typename Row, std::size_t N>
constexpr std::size_t longestText(const Row (&rows)[N]) {
  std::size_t longest = 0;
  for (const Row &row : rows) {
    std::size_t length = 0;
    while (row.text[length] != '\0') ++length;
    if (length > longest) longest = length;
  }
  return longest;
}

}  // namespace errorlog::status
