// logread: one log line read into its fields by the published line
// grammar (share/errorlog/line-grammar.tsv), by hand rather than by regular
// expressions, since parse reads every line of files of gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace errorlog::logread {

enum class LineKind { start, info, err, syserr, data, dump, none };

// The fields of one line, views into it. Which are set depends on kind;
// where the grammar has a choice (a tag holding ':' or ']', a caller's text
// holding " - (0x"), each group takes what POSIX regexec gives it: the
// longest match, groups from left to right.
struct LogLine {
  LineKind kind = LineKind::none;
  // Message lines.
  std::string_view time;    // MM/DD/YYYY hh:mm:ss
  std::string_view module;
  std::string_view pid;     // decimal digits as written
  std::string_view tid;
  std::string_view body;    // all after the tag
  std::string_view text;    // the caller's text (not for start)
  bool plain = false;       // every byte of the line is plain (text::scanText)
  // err
  std::string_view hex;     // the code's hex digits as written
  std::string_view description;
  std::uint32_t code = 0;
  // syserr
  std::string_view errorNumber;  // -?digits
  std::string_view systemText;
  // data
  std::string_view length;  // digits
  std::uint64_t lengthValue = 0;  // saturated at 2^64-1
  // dump
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::string_view bytes;   // " 70 00 05"
  unsigned count = 0;       // how many bytes
};

// The message grammar at the start of line: true with the time, tag and
// body set. The body's kind is not read.
bool matchMessage(std::string_view line, LogLine &out);

// A whole line by the grammar: message (its body read as start, err,
// syserr, data or info), dump, or none. A line holding a NUL byte is none:
// the library never writes one. Only the fields of out's kind are set; the
// others keep what they held, since clearing them all costs more than
// reading a dump line.
void readLogLine(std::string_view line, LogLine &out);

// Where a message line starts inside line, at or after from and after its
// first byte: the first position whose rest matches the message grammar, or
// npos.
std::size_t findMessageStart(std::string_view line, std::size_t from);

}  // namespace errorlog::logread
