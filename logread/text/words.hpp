// logread: the one home of the word-at-a-time and SSE2 code that the line
// grammar and the JSON writer scan bytes with. SSE2 is on every x86-64;
// elsewhere words of 8 bytes do the same work. ERRORLOG_NO_SSE2 builds the
// word code on x86-64 too, to test it (the ThreadSanitizer preset does).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(ERRORLOG_NO_SSE2)
#include <emmintrin.h>
#define ERRORLOG_SSE2 1
#endif

namespace errorlog::logread::text {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
inline constexpr std::uint64_t kHigh = 0x8080808080808080u;

inline std::uint64_t load8(const char *from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

inline std::uint64_t load4(const char *from) {
  std::uint32_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

// The high bit of each byte of word that is c, exactly: (x & low) + low
// sets the high bit of each byte of x from 1 to 0x7F without a carry into
// the next.
inline std::uint64_t bytesEqual(std::uint64_t word, char c) {
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((x & kLow) + kLow) | x) & kHigh;
}

// The high bits of a word's bytes (as bytesEqual gives them) gathered into
// eight bits, byte i's to bit i, on a little-endian machine: the products
// land on distinct bits, so nothing carries.
inline unsigned gatherHighBits(std::uint64_t highBits) {
  static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
  return static_cast<unsigned>(((highBits >> 7) * 0x0102040810204080u) >> 56);
}

// The high bit of each byte of word that a JSON string must look at: a
// quote, a backslash, a control character or a byte of a multi-byte
// sequence, exactly (no carry crosses a byte). Of a byte below 0x80, adding
// 0x60 sets the high bit from 0x20 up; the equal bytes are those whose xor
// is 0.
inline std::uint64_t escapeBytes8(std::uint64_t word) {
  const std::uint64_t low = word & kLow;
  const std::uint64_t notControl = low + kOnes * 0x60;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t notQuote = ((quote & kLow) + kLow) | quote;
  const std::uint64_t notBackslash = ((backslash & kLow) + kLow) | backslash;
  return (word | ~(notControl & notQuote & notBackslash)) & kHigh;
}

#if defined(ERRORLOG_SSE2)
// The same for 16 bytes: 0xFF in each byte that needs a look. As signed
// bytes, those below 0x20 are the control characters and every byte from
// 0x80.
inline __m128i escapeBytes16(__m128i bytes) {
  const __m128i below = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  return _mm_or_si128(below, _mm_or_si128(quote, backslash));
}
#endif

// Copies size bytes. Most fields are a few bytes: copied without a call to
// memcpy, in two copies that may overlap.
inline void copyBytes(char *to, const char *from, std::size_t size) {
  if (size > 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

// What one pass over a text found: whether it holds a NUL byte, and whether
// every byte is plain, printable ASCII other than '"' and '\\', which a
// writer of any output format may copy as it stands.
struct TextScan {
  bool nul = false;
  bool plain = true;
};

inline TextScan scanText(std::string_view text) {
  const char *at = text.data();
  std::size_t left = text.size();
#if defined(ERRORLOG_SSE2)
  if (left >= 16) {
    const __m128i zero = _mm_setzero_si128();
    __m128i zeros = zero, special = zero;
    const auto look = [&](const char *from) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
      const __m128i del = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F));
      special = _mm_or_si128(special, _mm_or_si128(escapeBytes16(bytes), del));
      zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(bytes, zero));
    };
    for (; left > 16; at += 16, left -= 16) look(at);
    // The last 16 bytes, overlapping those looked at before.
    look(at + left - 16);
    return {_mm_movemask_epi8(zeros) != 0, _mm_movemask_epi8(special) == 0};
  }
#endif
  TextScan scan;
  for (; left > 0; ++at, --left) {
    const auto byte = static_cast<unsigned char>(*at);
    scan.nul = scan.nul || byte == 0;
    scan.plain = scan.plain && byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
  }
  return scan;
}

}  // namespace errorlog::logread::text
