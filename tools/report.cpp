// errorlog tool: the one way a problem reaches the user.
#include "report.hpp"

#include <cstdio>
#include <string>

#include "escape.hpp"

namespace errorlog::tool {

namespace {

// How much of a word a message shows, counted in the characters written.
constexpr std::size_t kShownLimit = 64;

}  // namespace

std::string shown(std::string_view bytes) {
  std::string out = "'";
  const std::size_t taken = appendEscaped(out, bytes, Escapes::quoted, kShownLimit);
  out += '\'';
  if (taken < bytes.size()) {
    out += "... (";
    out += std::to_string(bytes.size());
    out += " bytes)";
  }
  return out;
}

void reportError(std::string_view message) {
  std::string line = "errorlog: ";
  appendEscaped(line, message, Escapes::line);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace errorlog::tool
