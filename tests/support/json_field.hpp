// Test support: reading a member out of one of the tool's JSON objects.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace errorlog::test {

// The characters of the JSON string literal that starts at text[at] (its
// opening quote), its escapes undone and \u00XX as the UTF-8 of that
// character (the tool escapes no other code point); at ends past the
// closing quote.
inline std::string jsonStringValue(std::string_view text, std::size_t &at) {
  std::string value;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] != '\\') {
      value += text[at];
      continue;
    }
    const char escape = text[++at];
    if (escape == 'u') {
      const unsigned point = static_cast<unsigned>(std::stoul(std::string(text.substr(at + 1, 4)), nullptr, 16));
      at += 4;
      if (point < 0x80) {
        value += static_cast<char>(point);
      } else {
        value += static_cast<char>(0xC0 | point >> 6);
        value += static_cast<char>(0x80 | (point & 0x3F));
      }
    } else {
      value += escape == 'n' ? '\n' : escape == 'r' ? '\r' : escape == 't' ? '\t' : escape;
    }
  }
  ++at;
  return value;
}

// The value of a member of a one-line JSON object as written: a string
// with its quotes, a number, true, or an array; empty when it is missing.
inline std::string field(const std::string &object, const std::string &name) {
  const std::string key = "\"" + name + "\":";
  std::size_t at = 0;
  // A key counts only outside strings: skip matches inside values.
  for (bool inString = false; at < object.size(); ++at) {
    if (inString) {
      if (object[at] == '\\') ++at;
      else if (object[at] == '"') inString = false;
      continue;
    }
    if (object.compare(at, key.size(), key) == 0) break;
    if (object[at] == '"') inString = true;
  }
  if (at >= object.size()) return "";
  const std::size_t begin = at + key.size();
  std::size_t end = begin;
  if (object[begin] == '"') {
    for (end = begin + 1; end < object.size() && object[end] != '"'; ++end) {
      if (object[end] == '\\') ++end;
    }
    ++end;
  } else if (object[begin] == '[') {
    end = object.find(']', begin) + 1;
  } else {
    end = object.find_first_of(",}", begin);
  }
  return object.substr(begin, end - begin);
}

}  // namespace errorlog::test
