// Test support: reading a member out of one of the tool's JSON objects.
#pragma once

#include <string>

namespace errorlog::test {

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
