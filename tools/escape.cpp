// errorlog tool: bytes escaped for a terminal or a log line.
#include "escape.hpp"

#include <cstdint>

namespace errorlog::tool {

namespace {

void appendHex(std::string &out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

// The length of the UTF-8 sequence at the start of text when it is well
// formed and encodes a printable character (U+00A0 and up), else 0.
std::size_t printableSequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = point << 6 | (next & 0x3Fu);
  }
  // Overlong forms, surrogates, code points past U+10FFFF, and the C1
  // controls, which some terminals obey as escape sequences.
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) || point < 0xA0) {
    return 0;
  }
  return length;
}

}  // namespace

std::size_t appendEscaped(std::string &out, std::string_view text, Tabs tabs, std::size_t limit) {
  const std::size_t start = out.size();
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::string piece;
    std::size_t taken = 1;
    if (byte == '\n') {
      piece = "\\n";
    } else if (byte == '\t') {
      piece = tabs == Tabs::kept ? "\t" : "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      appendHex(piece, byte);
    } else if (byte < 0x80) {
      piece = static_cast<char>(byte);
    } else if (const std::size_t length = printableSequence(text.substr(i)); length != 0) {
      piece = text.substr(i, length);
      taken = length;
    } else {
      appendHex(piece, byte);
    }
    if (out.size() - start + piece.size() > limit) break;
    out += piece;
    i += taken;
  }
  return i;
}

}  // namespace errorlog::tool
