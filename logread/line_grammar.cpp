// logread: one log line read into its fields by the published line
// grammar.
#include "line_grammar.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "errorlog.h"
#include "line_format.hpp"
#include "text/hex.hpp"
#include "text/words.hpp"

namespace errorlog::logread {

namespace {

using namespace line_format;
using namespace text;

// The log's hex is lower case.
unsigned hexValue(char c) { return lowerHexValue(c); }
bool isLowerHex(char c) { return isLowerHexDigit(c); }
constexpr std::size_t kLongestModule = kModuleNameLength;

// What a message line starts with, '0' for a digit: the timestamp, a space
// and the tag's '['.
constexpr std::array<char, kModuleAt + 1> kLineHeadText = [] {
  std::array<char, kModuleAt + 1> head{};
  std::size_t at = 0;
  for (char c : kTimestampShape) head[at++] = c;
  for (char c : kTagOpen) head[at++] = c;
  return head;
}();
constexpr const char *kLineHead = kLineHeadText.data();
constexpr std::size_t kLineHeadLength = kModuleAt;
// The head's tests below read its digits as '0' and the rest as themselves.
static_assert(kTimestampShape == "00/00/0000 00:00:00" && kTagOpen == " [",
              "the head's byte tests assume this timestamp layout; change them with it");

#if defined(ERRORLOG_SSE2)
// The bounds of each byte of kLineHead from offset, 16 of them: '0' to '9'
// for a digit, the byte itself twice for any other.
constexpr std::array<char, 16> headBounds(std::size_t offset, bool high) {
  std::array<char, 16> bounds{};
  for (std::size_t i = 0; i < 16; ++i) {
    const char c = kLineHead[offset + i];
    bounds[i] = c == '0' ? (high ? '9' : '0') : c;
  }
  return bounds;
}

// Two chunks cover the 21 bytes, the second overlapping the first.
constexpr std::size_t kHeadChunks[] = {0, kLineHeadLength - 16};
constexpr std::array<char, 16> kHeadLow[] = {headBounds(kHeadChunks[0], false), headBounds(kHeadChunks[1], false)};
constexpr std::array<char, 16> kHeadHigh[] = {headBounds(kHeadChunks[0], true), headBounds(kHeadChunks[1], true)};

// Whether the kLineHeadLength bytes at at are a line's head: each byte
// within its bounds, which unsigned min and max leave it as it was.
bool isLineHead(const char *at) {
  __m128i inBounds = _mm_set1_epi8(-1);
  for (std::size_t i = 0; i < 2; ++i) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + kHeadChunks[i]));
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kHeadLow[i].data()));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kHeadHigh[i].data()));
    inBounds = _mm_and_si128(inBounds, _mm_cmpeq_epi8(_mm_max_epu8(chunk, low), chunk));
    inBounds = _mm_and_si128(inBounds, _mm_cmpeq_epi8(_mm_min_epu8(chunk, high), chunk));
  }
  return _mm_movemask_epi8(inBounds) == 0xFFFF;
}
#else
// The tests of 8 bytes of kLineHead from offset, one word at a time: a word
// w matches when (w & mask) == value, which leaves each digit's place
// 0x30-0x3f, and ((w + six) & high) == value & high, which leaves 0x30-0x39
// (adding 6 carries nothing out of such a byte).
struct HeadWord {
  std::uint64_t mask, value, six, high;
};

constexpr HeadWord headWord(std::size_t offset) {
  std::array<unsigned char, 8> mask{}, value{}, six{}, high{};
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = kLineHead[offset + i];
    const bool digit = c == '0';
    mask[i] = digit ? 0xF0 : 0xFF;
    value[i] = digit ? 0x30 : static_cast<unsigned char>(c);
    six[i] = digit ? 0x06 : 0x00;
    high[i] = digit ? 0xF0 : 0x00;
  }
  return {std::bit_cast<std::uint64_t>(mask), std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(six),
          std::bit_cast<std::uint64_t>(high)};
}

// Three words cover the 21 bytes, the last two overlapping.
constexpr std::size_t kHeadOffsets[] = {0, 8, kLineHeadLength - 8};
constexpr HeadWord kHeadWords[] = {headWord(kHeadOffsets[0]), headWord(kHeadOffsets[1]), headWord(kHeadOffsets[2])};

// Whether the kLineHeadLength bytes at at are a line's head.
bool isLineHead(const char *at) {
  bool matches = true;
  for (std::size_t i = 0; i < 3; ++i) {
    std::uint64_t word;
    std::memcpy(&word, at + kHeadOffsets[i], sizeof word);
    const HeadWord &test = kHeadWords[i];
    matches &= (word & test.mask) == test.value && ((word + test.six) & test.high) == (test.value & test.high);
  }
  return matches;
}

#endif

// The position of the last c in text before end, or npos. A status or
// system part is near the end of its line: searched from there, a chunk
// at a time.
std::size_t lastBefore(std::string_view text, std::size_t end, char c) {
#if defined(ERRORLOG_SSE2)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; end >= 16; end -= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + end - 16));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
    if (hits != 0) return end - 16 + static_cast<std::size_t>(std::bit_width(hits)) - 1;
  }
#endif
  while (end > 0) {
    if (text[--end] == c) return end;
  }
  return std::string_view::npos;
}

// A run of at least one digit from at; returns its end, or npos.
std::size_t digitsFrom(std::string_view text, std::size_t at) {
  std::size_t end = at;
  // A process or thread id is a few digits: where they end is found in one
  // word, which spares the loop's mispredicted exit.
  if constexpr (std::endian::native == std::endian::little) {
    if (text.size() - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      // Digits become 0-9; the high bit of each byte then says "not a
      // digit", exactly (the sum stays within the byte).
      const std::uint64_t x = word ^ 0x3030303030303030u;
      const std::uint64_t notDigit = (((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7676767676767676u) | x) & 0x8080808080808080u;
      if (notDigit != 0) {
        end = at + static_cast<std::size_t>(std::countr_zero(notDigit)) / 8;
        return end > at ? end : std::string_view::npos;
      }
      end = at + 8;
    }
  }
  while (end < text.size() && isDigit(text[end])) ++end;
  return end > at ? end : std::string_view::npos;
}

// Where the tag (at tag, with size bytes from there in its line) may end:
// bit i set when tag[i] is ':', for i from 0 to kLongestModule.
unsigned tagColons(const char *tag, std::size_t size) {
  static_assert(kLongestModule == 8);
  if (std::endian::native == std::endian::little && size > kLongestModule) {
    const unsigned colons = gatherHighBits(bytesEqual(load8(tag), kTagSeparator));
    return colons | static_cast<unsigned>(tag[kLongestModule] == kTagSeparator) << kLongestModule;
  }
  unsigned colons = 0;
  for (std::size_t i = 0; i < size && i <= kLongestModule; ++i) colons |= static_cast<unsigned>(tag[i] == kTagSeparator) << i;
  return colons;
}

// ":pid:tid] " from at; sets pid, tid and the body's start.
bool matchIdentifiers(std::string_view line, std::size_t at, LogLine &out, std::size_t &bodyStart) {
  if (at >= line.size() || line[at] != kTagSeparator) return false;
  const std::size_t pidEnd = digitsFrom(line, at + 1);
  if (pidEnd == std::string_view::npos || pidEnd >= line.size() || line[pidEnd] != kTagSeparator) return false;
  const std::size_t tidEnd = digitsFrom(line, pidEnd + 1);
  if (tidEnd == std::string_view::npos || line.substr(tidEnd, kTagClose.size()) != kTagClose) {
    return false;
  }
  out.pid = std::string_view(line.data() + at + 1, pidEnd - at - 1);
  out.tid = std::string_view(line.data() + pidEnd + 1, tidEnd - pidEnd - 1);
  bodyStart = tidEnd + kTagClose.size();
  return true;
}

// The positions of the parts after the caller's text, from the last: each
// candidate is a '(' (the part's last byte) with the rest of its head
// before it. Found so rather than by rfind, which compares the whole head
// at every byte.
std::size_t lastHead(std::string_view rest, std::size_t end, std::string_view head) {
  for (std::size_t paren = lastBefore(rest, end, head.back()); paren != std::string_view::npos;
       paren = lastBefore(rest, paren, head.back())) {
    if (paren + 1 >= head.size() && rest.substr(paren + 1 - head.size(), head.size()) == head) {
      return paren + 1 - head.size();
    }
  }
  return std::string_view::npos;
}

// "ERR (.*) - \(0x([0-9a-f]{1,8})\) (.*)": the text is the longest that
// leaves a status part after it.
bool matchError(std::string_view body, LogLine &out) {
  // The head with its digits' "0x", whose '(' is then not the last byte.
  constexpr std::string_view kParenHead = kStatusHead.substr(0, kStatusHead.size() - 2);
  const std::string_view rest = body.substr(kErrorHead.size());
  for (std::size_t at = lastHead(rest, rest.size(), kParenHead); at != std::string_view::npos;
       at = lastHead(rest, at + kParenHead.size() - 1, kParenHead)) {
    if (rest.size() - at < kStatusHead.size() || rest[at + kParenHead.size()] != '0' ||
        rest[at + kParenHead.size() + 1] != 'x') {
      continue;
    }
    const std::size_t digits = at + kStatusHead.size();
    std::size_t end = digits;
    std::uint32_t code = 0;
    while (end < rest.size() && end - digits < kMaxCodeDigits && isLowerHex(rest[end])) code = code << 4 | hexValue(rest[end++]);
    if (end == digits || rest.substr(end, kStatusClose.size()) != kStatusClose) continue;
    out.text = rest.substr(0, at);
    out.hex = rest.substr(digits, end - digits);
    out.code = code;
    out.description = rest.substr(end + kStatusClose.size());
    return true;
  }
  return false;
}

// "ERR (.*) - syserr: \((-?[0-9]+)\) (.*)", the text again the longest.
bool matchSystemError(std::string_view body, LogLine &out) {
  const std::string_view rest = body.substr(kErrorHead.size());
  for (std::size_t at = lastHead(rest, rest.size(), kSystemHead); at != std::string_view::npos;
       at = lastHead(rest, at + kSystemHead.size() - 1, kSystemHead)) {
    const std::size_t number = at + kSystemHead.size();
    const std::size_t digits = number < rest.size() && rest[number] == '-' ? number + 1 : number;
    const std::size_t end = digitsFrom(rest, digits);
    if (end == std::string_view::npos || rest.substr(end, kSystemClose.size()) != kSystemClose) {
      continue;
    }
    out.text = rest.substr(0, at);
    out.errorNumber = rest.substr(number, end - number);
    out.systemText = rest.substr(end + kSystemClose.size());
    return true;
  }
  return false;
}

// "(.*) \(DATA length ([0-9]+)\)".
bool matchData(std::string_view body, LogLine &out) {
  if (body.size() <= kDataClose.size() || body.substr(body.size() - kDataClose.size()) != kDataClose) return false;
  std::size_t begin = body.size() - kDataClose.size();
  while (begin > 0 && isDigit(body[begin - 1])) --begin;
  if (begin == body.size() - kDataClose.size() || begin < kDataHead.size()) return false;
  if (body.substr(begin - kDataHead.size(), kDataHead.size()) != kDataHead) return false;
  out.text = body.substr(0, begin - kDataHead.size());
  out.length = body.substr(begin, body.size() - kDataClose.size() - begin);
  std::uint64_t value = 0;
  for (char c : out.length) {
    const std::uint64_t next = value * 10 + unsigned(c - '0');
    value = next / 10 == value ? next : ~std::uint64_t{0};
  }
  out.lengthValue = value;
  return true;
}

// Any body but a start's.
void readBody(LogLine &out) {
  const std::string_view body = out.body;
  if (body.substr(0, kErrorHead.size()) == kErrorHead) {
    if (matchError(body, out)) {
      // A description that is not the code's own says the caller's text
      // held the status part's shape; the line is a system error's when
      // it reads as one.
      const char *own = getErrorDescription(out.code);
      if (out.description == own) {
        out.kind = LineKind::err;
        return;
      }
      LogLine system = out;
      if (matchSystemError(body, system)) {
        out = system;
        out.kind = LineKind::syserr;
        return;
      }
      out.kind = LineKind::err;
      return;
    }
    if (matchSystemError(body, out)) {
      out.kind = LineKind::syserr;
      return;
    }
  }
  if (matchData(body, out)) {
    out.kind = LineKind::data;
    return;
  }
  out.text = body;
  out.kind = LineKind::info;
}

// "([0-9a-f]{4,8})" ending at stop; returns the position after it, or npos.
std::size_t matchOffset(std::string_view line, std::size_t at, char stop, std::uint32_t &value) {
  std::size_t end = at;
  value = 0;
  while (end < line.size() && end - at < kMaxOffsetDigits && isLowerHex(line[end])) value = value << 4 | hexValue(line[end++]);
  if (end - at < kMinOffsetDigits || end >= line.size() || line[end] != stop) return std::string_view::npos;
  return end + 1;
}

// Four hex digits from at, or a value of 16 or more when any is not one.
unsigned fourHexDigits(const char *at) {
  const unsigned a = hexValue(at[0]), b = hexValue(at[1]), c = hexValue(at[2]), d = hexValue(at[3]);
  // A byte that is no digit has the value 16: its bit survives the or.
  return (a << 12 | b << 8 | c << 4 | d) | ((a | b | c | d) & 16) << 12;
}

#if defined(ERRORLOG_SSE2)
// Whether the 16 bytes at at are a stretch of " hh" pairs whose spaces
// start at phase (0 to 2): a space at each i with (i + phase) % 3 == 0, a
// lower-case hex digit at every other.
bool isByteChunk(const char *at, std::size_t phase) {
  static constexpr unsigned kSpaces[3] = {0x9249, 0x4924, 0x2492};
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '))));
  // A byte is in a range when its distance from the range's start, taken
  // unsigned, is at most the range's width: min leaves it as it was.
  const __m128i digit = _mm_sub_epi8(chunk, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(chunk, _mm_set1_epi8('a'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  const auto hex = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)));
  return spaces == kSpaces[phase] && hex == (~kSpaces[phase] & 0xFFFF);
}
#endif

// Whether bytes, a multiple of 3 long, is " hh" repeated.
bool isByteList(std::string_view bytes) {
#if defined(ERRORLOG_SSE2)
  if (bytes.size() >= 16) {
    // 16 bytes a step, the last step overlapping the one before.
    bool matches = true;
    for (std::size_t at = 0;; at += 16) {
      const std::size_t from = at + 16 <= bytes.size() ? at : bytes.size() - 16;
      matches &= isByteChunk(bytes.data() + from, from % 3);
      if (from + 16 == bytes.size()) return matches;
    }
  }
#endif
  // Every wrong byte sets bit 4 of wrong (a hex digit's value is below 16,
  // any other byte's 16), so that the loop has no branch but its own.
  unsigned wrong = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    wrong |= static_cast<unsigned>(bytes[i] != ' ') << 4 | hexValue(bytes[i + 1]) | hexValue(bytes[i + 2]);
  }
  return (wrong & 16) == 0;
}

bool matchDump(std::string_view line, LogLine &out) {
  std::size_t at;
  if (line.size() >= 10 && line[4] == kOffsetSeparator && line[9] == kOffsetsEnd) {
    // Offsets of four digits, as all but the dumps past 64 KiB have: with
    // the '-' and ':' where they are, only the digits are left to read.
    const unsigned first = fourHexDigits(line.data());
    const unsigned last = fourHexDigits(line.data() + 5);
    if (((first | last) & 0x10000) != 0) return false;
    out.first = first;
    out.last = last;
    at = 10;
  } else {
    at = matchOffset(line, 0, kOffsetSeparator, out.first);
    if (at == std::string_view::npos) return false;
    at = matchOffset(line, at, kOffsetsEnd, out.last);
    if (at == std::string_view::npos) return false;
  }
  const std::string_view bytes(line.data() + at, line.size() - at);
  if (bytes.empty() || bytes.size() > kDumpByteWidth * kBytesPerDumpLine || bytes.size() % kDumpByteWidth != 0 || !isByteList(bytes)) return false;
  out.bytes = bytes;
  out.count = static_cast<unsigned>(bytes.size() / kDumpByteWidth);
  out.kind = LineKind::dump;
  return true;
}

}  // namespace

bool matchMessage(std::string_view line, LogLine &out) {
  // A dump line fails on its third byte, before the head is read.
  if (line.size() < kLineHeadLength + 4 || line[2] != '/' || !isLineHead(line.data())) return false;
  // The tag may hold ':' and ']' itself: the longest that leaves
  // ":pid:tid] " after it is the tag, as regexec reads it. Only where a
  // ':' follows can the tag end.
  const char *const tag = line.data() + kLineHeadLength;
  for (unsigned colons = tagColons(tag, line.size() - kLineHeadLength); colons != 0;) {
    const auto length = static_cast<std::size_t>(std::bit_width(colons)) - 1;
    colons &= ~(1u << length);
    std::size_t bodyStart = 0;
    if (matchIdentifiers(line, kLineHeadLength + length, out, bodyStart)) {
      out.time = std::string_view(line.data(), kTimestampLength);
      out.module = std::string_view(tag, length);
      out.body = std::string_view(line.data() + bodyStart, line.size() - bodyStart);
      return true;
    }
  }
  return false;
}

void readLogLine(std::string_view line, LogLine &out) {
  out.kind = LineKind::none;
  // A dump line's every byte is read by its shape, which a NUL fails; a
  // message line's body is looked at for one.
  if (!matchMessage(line, out)) {
    matchDump(line, out);
    return;
  }
  // Many writers log little but their start: that body is told first, and
  // holds no NUL.
  if (out.body == kStarted) {
    out.kind = LineKind::start;
    out.plain = false;
    return;
  }
  // One pass over the line from its tag (the timestamp the head test has
  // read is plain) tells both whether its body holds a NUL and whether any
  // writer may copy its fields as they stand.
  const TextScan scan = scanText(line.substr(kModuleAt));
  out.plain = scan.plain;
  if (!scan.nul) readBody(out);
}

std::size_t findMessageStart(std::string_view line, std::size_t from) {
  if (from == 0) from = 1;
  LogLine scratch;
  // Each candidate's first '/' is the third byte of a timestamp.
  for (std::size_t slash = line.find('/', from + 2); slash != std::string_view::npos;
       slash = line.find('/', slash + 1)) {
    const std::size_t at = slash - 2;
    if (matchMessage(line.substr(at), scratch)) return at;
  }
  return std::string_view::npos;
}

}  // namespace errorlog::logread
