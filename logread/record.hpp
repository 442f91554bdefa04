// logread: one line of a log file as typed fields, the unit every reader of
// the files (parse, a summary, a shipper) works on.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace errorlog::logread {

// What a line is. The first five are the library's message lines; dump is a
// dump line no data header took (one a header took is part of its data
// record); unparsed is a line the grammar does not read; torn is the front
// of a line whose rest another writer's line was glued onto.
enum class Kind : std::uint8_t { start, info, err, syserr, data, dump, unparsed, torn };

// Every kind's name, in the order of the enumeration: the one list that
// option parsing, help texts and every output read.
inline constexpr std::array<std::string_view, 8> kKindNames = {"start", "info",     "err",  "syserr",
                                                               "data",  "dump",     "unparsed", "torn"};

constexpr std::string_view nameOf(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

constexpr std::optional<Kind> kindNamed(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

// A set of kinds, one bit each.
using KindSet = unsigned;
constexpr KindSet bitOf(Kind kind) { return 1u << static_cast<unsigned>(kind); }
inline constexpr KindSet kAllKinds = (1u << kKindNames.size()) - 1;

// A message line's local time as numbers, compared field by field. The log
// says nothing of its zone.
struct LocalTime {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;

  friend constexpr auto operator<=>(const LocalTime &, const LocalTime &) = default;
};

// Why a dump line was left out of every data record.
enum class DumpReason : std::uint8_t {
  noHeader,   // no open header expected it
  ambiguous,  // it continues several headers and which one is undecidable
};

// Bytes of a data record whose dump line is one of several, each of which
// could be this header's or another's: bytes first to last (offsets in the
// dump) are in one of the dump lines numbered lines.
struct UndecidedRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::span<const std::uint64_t> lines;
};

// One record. Which fields are set depends on kind; the others are empty or
// zero. Every view points into the reader's buffers and holds only while
// the sink is handling the record: a sink that keeps a record copies it.
struct Record {
  Kind kind = Kind::unparsed;
  std::uint64_t line = 0;         // its number in its file, from 1
  std::uint64_t offset = 0;       // of its first byte in the file (or input)
  std::string_view file;          // the name given for the file, empty if none
  std::string_view host;          // the host the file came from, empty if not known

  // Message lines (start, info, err, syserr, data). The writer writes a
  // time of zeros when it has none.
  std::string_view time;          // as written, "MM/DD/YYYY hh:mm:ss"
  std::string_view module;
  std::string_view pid;           // decimal digits as written
  std::string_view tid;
  std::string_view text;          // the caller's text; empty for start
  // Every byte of the line is printable ASCII other than '"' and '\\': its
  // fields may be copied into any output as they stand. False says
  // nothing: the fields may need a look.
  bool plain = false;

  // err
  std::uint32_t code = 0;
  std::string_view hex;           // the code's digits as written, without 0x
  std::string_view description;   // as written

  // syserr
  std::string_view errorNumber;   // as written: an optional '-', digits
  std::string_view systemText;    // without a line end of its own

  // data: the header, and the dump its lines made. bytes holds the dump's
  // bytes from offset 0 as far as they were read (an undecided range's
  // bytes are zero there); at most kMaxKeptBytes of them are kept.
  std::string_view length;        // digits as written
  std::uint64_t lengthValue = 0;  // saturated at 2^64 - 1
  std::span<const std::uint8_t> bytes;  // data, and dump: the line's bytes
  bool truncated = false;         // fewer bytes came than its length
  bool ambiguous = false;         // some lines it might own were undecidable
  bool bytesCut = false;          // more bytes came than are kept
  std::span<const UndecidedRange> undecided;

  // dump
  std::uint32_t first = 0;        // the offsets the line names
  std::uint32_t last = 0;
  DumpReason reason = DumpReason::noHeader;
  std::span<const std::uint64_t> headers;  // ambiguous: the lines of the headers it fits

  // unparsed and torn
  std::string_view raw;           // the line's bytes
  bool cut = false;               // longer than a line can be: the rest was skipped

  bool isMessage() const { return kind <= Kind::data; }
  // A message record's time as numbers, read from time when asked for:
  // most readers only copy the text.
  LocalTime localTime() const;
};

// The most bytes a data record keeps of its dump.
inline constexpr std::uint64_t kMaxKeptBytes = 1 << 20;

// Where records go. A reader calls record() once a record, in the order of
// the lines (a data record at its header's place, once its dump is done).
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void record(const Record &record) = 0;
};

}  // namespace errorlog::logread
