// errorlog tool: parse's records as the log's own lines, for a terminal.
#pragma once

#include <string>
#include <string_view>

#include "json_line.hpp"
#include "logread/record.hpp"
#include "record_fields.hpp"

namespace errorlog::tool {

// A sink that writes each record as the lines the log has for it, rebuilt
// from its fields, into out's block:
//
//   - a message line as written (its line end aside), then, for an err
//     line, "  description: TEXT" when the library describes its code
//     otherwise than the line does, and "  sense: status=N senseKey=N
//     asc=N ascq=N fields=TEXT" for a sense-derived code;
//   - a data record as its header line, its dump lines rebuilt from its
//     bytes (16 a line, offsets as the library writes them, "??" for a
//     byte whose line may be another header's), "  flags: truncated,
//     ambiguous, bytes cut" with those it has, and "  undecided: FIRST-LAST
//     in line N" (or "in one of lines N, M") for each undecided range;
//   - a dump line no header took as "[dump, no header] LINE" or "[dump,
//     ambiguous: headers N, M] LINE", an unparsed line as "[unparsed] RAW"
//     ("[unparsed, cut] RAW" when its rest was skipped) and a torn one as
//     "[torn] RAW".
//
// So a line of the output starts with a digit when it is the log's own,
// "[" when it is a line of the log's that is no message, and two spaces
// when it says more of the record above. Every line has "FILE: " in front
// when the record names its file. Bytes that are not printable UTF-8 are
// written as \xHH (a tab stays), so that nothing reaches a terminal as an
// escape sequence; lines end in LF.
class RecordText final : public logread::Sink {
 public:
  explicit RecordText(JsonLine &out) : out_(out) {}

  void record(const logread::Record &record) override;

 private:
  void startLine(const logread::Record &record);
  void endLine() { lines_ += '\n'; }
  // A field of the line, escaped for a terminal where it needs it.
  void field(std::string_view value);
  void number(std::uint64_t value);
  void message(const logread::Record &record);
  void errorNotes(const logread::Record &record);
  void data(const logread::Record &record);
  // The dump lines of a data record, 16 bytes a line from offset 0; hex
  // holds the bytes' digits, two a byte.
  void dumpLines(const logread::Record &record, std::string_view hex);
  void lineList(std::span<const std::uint64_t> lines);

  JsonLine &out_;
  std::string lines_;   // the record's lines, built before they go to out_
  std::string hex_;     // a dump's bytes as hex digits
  std::string file_;    // the last file and host named, and their prefix escaped
  std::string host_;
  std::string prefix_;
  SenseFields sense_;
};

}  // namespace errorlog::tool
