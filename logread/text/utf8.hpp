// logread: the one UTF-8 decoder, for every writer of text that must stay
// valid UTF-8 (JSON) or harmless on a terminal (messages, log lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace errorlog::logread::text {

// A well-formed UTF-8 sequence at the start of a text: its length (1 to 4)
// and the code point it encodes. Length 0 means the first byte starts no
// well-formed sequence: a lone continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, or a sequence cut short.
struct Utf8Sequence {
  std::size_t length = 0;
  std::uint32_t point = 0;
};

constexpr Utf8Sequence decodeUtf8(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, lead};
  std::size_t length;
  std::uint32_t point;
  // The range the second byte must fall in, narrower than 0x80-0xBF after
  // the leads whose sequences could be overlong, surrogates or too large.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < low || second > high) return {};
  point = point << 6 | (second & 0x3Fu);
  for (std::size_t i = 2; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return {};
    point = point << 6 | (next & 0x3Fu);
  }
  return {length, point};
}

// Whether a code point is a C0 or C1 control or DEL, which some terminals
// obey (0x9B acts as CSI).
constexpr bool isControl(std::uint32_t point) { return point < 0x20 || (point >= 0x7F && point < 0xA0); }

}  // namespace errorlog::logread::text
