// logread: the lines of one log input turned into parse's JSON
// objects: each line read by the line grammar, torn lines split where a
// message line was glued on, dump lines joined to their data headers, and
// the filters applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dump_attacher.hpp"
#include "json_line.hpp"
#include "line_splitter.hpp"
#include "line_grammar.hpp"

namespace errorlog::logread {

// The kinds of objects, one bit each, as Filters::kinds holds them.
enum KindBit : unsigned {
  kStart = 1u << 0,
  kInfo = 1u << 1,
  kErr = 1u << 2,
  kSyserr = 1u << 3,
  kData = 1u << 4,
  kDump = 1u << 5,
  kUnparsed = 1u << 6,
  kTorn = 1u << 7,
};

// The bit of a kind by its name as objects show it ("start" to "torn"), 0
// for a name that is no kind.
unsigned kindBitNamed(std::string_view name);

// Decimal digits without their leading zeros ("0" stays "0"): process ids
// are compared so.
std::string_view withoutLeadingZeros(std::string_view digits);

// Which objects are put out.
struct Filters {
  unsigned kinds = ~0u;                // KindBit values
  std::optional<std::string> module;
  std::optional<std::string> pid;      // without leading zeros
  std::optional<std::uint32_t> code;
  std::optional<std::string> since;    // "YYYY-MM-DDThh:mm:ss", as lines' times are compared
  std::optional<std::string> until;

  // Whether a filter reads a message line's fields: then lines without
  // them are left out.
  bool onMessages() const { return module || pid || code || since || until; }
};

// One input's lines turned into objects: its line numbers, its open dumps,
// and the problems (unparsed, cut and torn lines) found in it.
//
// Give it every line of the input in order, then closeDumps() at its end.
// Objects leave in the order of their lines: a data header's is finished
// only once its dump is whole or closed, and the objects after it wait for
// it.
class LogReader {
 public:
  // The room an object takes beyond its line's bytes and its file's name,
  // each counted as jsonStringRoom counts them: keys, the line number, an
  // err line's sense fields, an ambiguous dump line's list of headers. A
  // data object's bytes and marks, added once its dump ends, come on top.
  static constexpr std::size_t kFixedRoom = 512 + 24 * DumpAttacher::kMaxOpen;

  // file is the name the objects carry, empty for none. offsetsKnown says
  // the lines' offsets are the file's own, which finds torn lines cut where
  // the kernel cuts a killed writer's write. The objects go to out, which
  // the readers of one run share, so that they leave in the order they are
  // made. filters and out must outlive the reader.
  LogReader(const Filters &filters, std::string file, bool offsetsKnown, JsonLine &out);

  // Every whole line splitter holds now, in order, read in a loop of the
  // reader's own, so that a line costs no call of its own.
  void lines(LineSplitter &splitter);
  // One line, such as the last one, which has no line feed
  // (LineSplitter::rest()).
  void line(const SourceLine &source);
  // Line numbers start again: the followed path names a new file.
  void restart() { line_.restart(); }
  // Nothing more may come for the open dumps: their objects go out.
  void closeDumps() { dumps_.closeAll(); }
  // Lines that were not the library's whole lines, shown or filtered out.
  std::uint64_t problems() const { return problems_; }

 private:
  // A line number as decimal text, counted up in place: every object starts
  // with one, and adding one to text costs less than writing a number.
  class LineNumber {
   public:
    void next() {
      ++value_;
      std::size_t at = sizeof digits_;
      while (at > begin_ && digits_[at - 1] == '9') digits_[--at] = '0';
      if (at == begin_) {
        digits_[--begin_] = '1';
      } else {
        ++digits_[at - 1];
      }
    }
    void restart() {
      value_ = 0;
      begin_ = sizeof digits_;
    }
    std::uint64_t value() const { return value_; }
    std::string_view text() const { return {digits_ + begin_, sizeof digits_ - begin_}; }

   private:
    std::uint64_t value_ = 0;
    char digits_[20] = {};  // as many as 2^64 - 1 has
    std::size_t begin_ = sizeof digits_;
  };

  // The members a sense-derived code adds to its err object, kept by code:
  // making them costs more than the rest of the line, and a log repeats its
  // codes.
  class SenseFields {
   public:
    std::string_view of(std::uint32_t code) {
      Slot &slot = slots_[(code ^ code >> 12 ^ code >> 24) % kSlots];
      if (!slot.filled || slot.code != code) fill(slot, code);
      return slot.json;
    }

   private:
    static constexpr std::size_t kSlots = 256;
    struct Slot {
      std::uint32_t code = 0;
      bool filled = false;
      std::string json;
    };
    static void fill(Slot &slot, std::uint32_t code);
    Slot slots_[kSlots];
  };

  // A line's work, inlined into line() and into lines()' loop (defined,
  // and used, in log_reader.cpp alone).
  inline void read(const SourceLine &source);
  JsonLine &begin(unsigned kind, std::size_t size);
  bool shownKind(unsigned kind) const { return (filters_.kinds & kind) != 0; }
  void unparsed(unsigned kind, std::string_view raw, bool cut);
  void dump(const LogLine &parsed);
  void message(const LogLine &parsed);

  const Filters &filters_;
  std::string file_;
  bool offsetsKnown_;
  JsonLine &json_;
  DumpAttacher dumps_;
  SenseFields senseFields_;
  std::vector<std::uint64_t> candidates_;
  LogLine parsed_;
  LineNumber line_;
  std::uint64_t serial_ = 0;
  std::uint64_t problems_ = 0;
  bool systemTextLineEnd_ = false;
};

}  // namespace errorlog::logread
