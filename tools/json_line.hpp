// errorlog tool: JSON objects written into a buffer, one a line, valid
// UTF-8 whatever bytes their strings are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace errorlog::tool {

// The most bytes a string of size bytes takes as a JSON literal.
constexpr std::size_t jsonStringRoom(std::size_t size) { return 6 * size + 2; }

// Writes bytes as a JSON string literal at to, quotes included, and returns
// the end. Well-formed UTF-8 goes in as it is; every other byte is written
// as \u00XX, the code point of its value, so the output is valid UTF-8 and
// each byte can be told from the text. Control characters are escaped.
// to must have jsonStringRoom(bytes.size()) bytes.
char *writeJsonString(char *to, std::string_view bytes);

// One object a line: begin(room), members, end(). The members must fit in
// room bytes, counted with jsonStringRoom for strings and 24 a number,
// plus each key; the writer does no check of its own, so that a line costs
// no more than the bytes it writes. Keys are plain ASCII names.
class JsonLine {
 public:
  void begin(std::size_t room) {
    if (buffer_.size() < room + 2) buffer_.resize(room + 2);
    at_ = buffer_.data();
    *at_++ = '{';
    first_ = true;
  }
  void end() {
    *at_++ = '}';
    *at_++ = '\n';
  }
  // What is written so far.
  std::string_view text() const { return {buffer_.data(), static_cast<std::size_t>(at_ - buffer_.data())}; }

  void name(std::string_view key) {
    if (!first_) *at_++ = ',';
    first_ = false;
    *at_++ = '"';
    raw(key);
    *at_++ = '"';
    *at_++ = ':';
  }
  // Bytes that are JSON already.
  void raw(std::string_view json) {
    std::memcpy(at_, json.data(), json.size());
    at_ += json.size();
  }
  void string(std::string_view key, std::string_view value) {
    name(key);
    at_ = writeJsonString(at_, value);
  }
  // A string known to need no escape, such as hex digits.
  void plain(std::string_view key, std::string_view value) {
    name(key);
    *at_++ = '"';
    raw(value);
    *at_++ = '"';
  }
  void number(std::string_view key, std::uint64_t value);
  // A decimal integer as written in the log, without its leading zeros,
  // however many digits it has; an optional '-' leads.
  void integer(std::string_view key, std::string_view digits);
  void boolean(std::string_view key, bool value) {
    name(key);
    raw(value ? "true" : "false");
  }

 private:
  std::vector<char> buffer_;
  char *at_ = nullptr;
  bool first_ = true;
};

}  // namespace errorlog::tool
