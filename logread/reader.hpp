// logread: the lines of one log input turned into records: each line read
// by the line grammar, torn lines split where a message line was glued on,
// dump lines joined to their data headers, and the filters applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dump_attacher.hpp"
#include "filters.hpp"
#include "line_grammar.hpp"
#include "line_splitter.hpp"
#include "record.hpp"

namespace errorlog::logread {

// One input's lines turned into records: its line numbers, its open dumps,
// and the problems (unparsed, cut and torn lines) found in it.
//
// Give it every line of the input in order, then closeDumps() at its end.
// Records leave in the order of their lines: a data header's once its dump
// is whole or closed, and the records after it wait for it.
class Reader {
 public:
  // file is the name the records carry, empty for none. offsetsKnown says
  // the lines' offsets are the file's own, which finds torn lines cut where
  // the kernel cuts a killed writer's write. filters and out must outlive
  // the reader.
  Reader(const Filters &filters, std::string file, bool offsetsKnown, Sink &out);

  // Every whole line splitter holds now, in order, read in a loop of the
  // reader's own, so that a line costs no call of its own.
  void lines(LineSplitter &splitter);
  // One line, such as the last one, which has no line feed
  // (LineSplitter::rest()).
  void line(const SourceLine &source);
  // Line numbers start again: the followed path names a new file.
  void restart() { line_ = 0; }
  // Nothing more may come for the open dumps: their records go out.
  void closeDumps() { dumps_.closeAll(); }
  bool hasOpenDumps() const { return dumps_.hasOpen(); }
  // Lines that were not the library's whole lines, shown or filtered out.
  std::uint64_t problems() const { return problems_; }

 private:
  // A line's work, inlined into line() and into lines()' loop (defined,
  // and used, in reader.cpp alone).
  inline void read(const SourceLine &source);
  Record start(Kind kind, std::uint64_t offset) const;
  void unparsed(Kind kind, std::string_view raw, std::uint64_t offset, bool cut);
  void dump(const LogLine &parsed, std::uint64_t offset);
  void message(const LogLine &parsed, std::uint64_t offset);

  const Filters &filters_;
  std::string file_;
  bool offsetsKnown_;
  DumpAttacher dumps_;
  LogLine parsed_;
  std::uint64_t line_ = 0;
  std::uint64_t serial_ = 0;
  std::uint64_t problems_ = 0;
  bool systemTextLineEnd_ = false;
  std::uint8_t dumpBytes_[16] = {};
};

}  // namespace errorlog::logread
