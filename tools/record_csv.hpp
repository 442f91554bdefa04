// errorlog tool: parse's records as CSV, for a spreadsheet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json_line.hpp"
#include "logread/record.hpp"
#include "record_fields.hpp"

namespace errorlog::tool {

// A sink that writes each record as one CSV row (RFC 4180) into out's
// block: one column for every member parse's JSON objects may have, named
// as the member, in the order of kColumns; a column empty where the record
// lacks the member. A value is as the JSON member's: a string is the text
// the JSON string stands for (a byte that is not UTF-8 as the character of
// its value, U+0080 to U+00FF, so that the row is UTF-8), a number its
// digits, a flag true or false, the bytes one hex string, and a list
// (undecided, headers) its JSON text. A field holding a comma, a quote, a
// CR or an LF is quoted, a quote in it doubled, and lists are always
// quoted. Rows end in CR LF.
class RecordCsv final : public logread::Sink {
 public:
  // The columns, in their order.
  static constexpr std::array<std::string_view, 32> kColumns = {
      "file",     "host",       "line",       "kind",   "time",   "module",    "pid",       "tid",     "text",
      "code",     "hex",        "description",      "status",    "senseKey",  "asc",     "ascq",
      "fields",   "errno",      "systemText",       "length",    "bytes",     "truncated",
      "ambiguous", "bytesCut",  "undecided",        "attached",  "reason",    "first",   "last",
      "headers",  "raw",        "cut",
  };

  // The header row, the columns' names, with its CR LF.
  static std::string_view header();

  explicit RecordCsv(JsonLine &out) : out_(out) {}

  void record(const logread::Record &record) override;

 private:
  // The place of a column in kColumns, found when compiled: a name that
  // is not a column does not build.
  static consteval std::size_t column(std::string_view name) {
    std::size_t i = 0;
    while (kColumns[i] != name) ++i;  // past the end: not a constant
    return i;
  }
  // Moves on to column (a place in kColumns), after the columns before it.
  void at(std::size_t column);
  void text(std::string_view value);
  void number(std::uint64_t value);
  // Decimal digits as written, without leading zeros, as in the JSON.
  void integer(std::string_view digits);
  void flag(bool value) { row_ += value ? "true" : "false"; }
  void lines(std::span<const std::uint64_t> lines);
  void message(const logread::Record &record);
  void data(const logread::Record &record);
  void dump(const logread::Record &record);

  JsonLine &out_;
  std::string row_;  // the record's row, built before it goes to out_
  std::size_t column_ = 0;  // the column row_ has come to
  SenseFields sense_;
};

}  // namespace errorlog::tool
