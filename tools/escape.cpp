// errorlog tool: bytes escaped for a terminal or a log line.
#include "escape.hpp"

#include "logread/text/hex.hpp"
#include "logread/text/utf8.hpp"

namespace errorlog::tool {

namespace {

namespace text = logread::text;

void appendHex(std::string &out, unsigned char byte) {
  out += "\\x";
  out += text::kHexDigits[byte >> 4];
  out += text::kHexDigits[byte & 0xF];
}

}  // namespace

std::size_t appendEscaped(std::string &out, std::string_view bytes, Escapes escapes, std::size_t limit) {
  const std::size_t start = out.size();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    std::string piece;
    std::size_t taken = 1;
    const text::Utf8Sequence sequence = text::decodeUtf8(bytes.substr(i));
    if (byte == '\n') {
      piece = "\\n";
    } else if (byte == '\t') {
      piece = escapes == Escapes::controls ? "\t" : "\\t";
    } else if (escapes == Escapes::quoted && (byte == '\\' || byte == '\'')) {
      piece = {'\\', static_cast<char>(byte)};
    } else if (sequence.length != 0 && !text::isControl(sequence.point)) {
      piece = bytes.substr(i, sequence.length);
      taken = sequence.length;
    } else {
      // A control byte, DEL, a byte that starts no well-formed sequence, or
      // the first byte of an encoded C1 control: each byte on its own.
      appendHex(piece, byte);
    }
    if (out.size() - start + piece.size() > limit) break;
    out += piece;
    i += taken;
  }
  return i;
}

}  // namespace errorlog::tool
