// errorlog: the shape of a log line, written once for the writer here and
// for every reader of the files (logread/). A change to the format is a
// change to this header and to share/errorlog/line-grammar.tsv, whose test
// checks the published rules against what the library writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace errorlog::line_format {

// A line is at most 255 characters, then its newline (CR LF on Windows).
inline constexpr std::size_t kMaxLineLength = 255;

// The timestamp opens every message line: local time, "MM/DD/YYYY hh:mm:ss".
// kTimestampShape is its layout with '0' for each digit; the fields below
// say where each number stands in it.
inline constexpr std::string_view kTimestampShape = "00/00/0000 00:00:00";
inline constexpr std::size_t kTimestampLength = kTimestampShape.size();

struct TimestampField {
  std::size_t at;
  std::size_t width;
};
inline constexpr TimestampField kMonth{0, 2};
inline constexpr TimestampField kDay{3, 2};
inline constexpr TimestampField kYear{6, 4};
inline constexpr TimestampField kHour{11, 2};
inline constexpr TimestampField kMinute{14, 2};
inline constexpr TimestampField kSecond{17, 2};

// The tag after the timestamp: " [module:pid:tid] ", the module at most
// eight characters, the identifiers in decimal.
inline constexpr std::string_view kTagOpen = " [";
inline constexpr char kTagSeparator = ':';
inline constexpr std::string_view kTagClose = "] ";
inline constexpr std::size_t kModuleNameLength = 8;
// Where the module starts: the timestamp and the tag's opening.
inline constexpr std::size_t kModuleAt = kTimestampLength + kTagOpen.size();

// The bodies of the kinds of message line.
inline constexpr std::string_view kStarted = "Error Log started";
// Error lines: "ERR " text " - (0x" code in hex ") " description.
inline constexpr std::string_view kErrorHead = "ERR ";
inline constexpr std::string_view kStatusHead = " - (0x";
inline constexpr std::string_view kStatusClose = ") ";
inline constexpr std::size_t kMaxCodeDigits = 8;
// System error lines: "ERR " text " - syserr: (" number ") " system text.
inline constexpr std::string_view kSystemHead = " - syserr: (";
inline constexpr std::string_view kSystemClose = ") ";
// Data headers: text " (DATA length " decimal length ")", then the dump.
inline constexpr std::string_view kDataHead = " (DATA length ";
inline constexpr std::string_view kDataClose = ")";

// What ends a caller's text that was cut to fit its line.
inline constexpr std::string_view kCutMark = "...";

// Dump lines, bare: "first-last:" then " hh" a byte. The offsets are lower-
// case hex of at least four digits (eight at most), and each line holds 16
// bytes but the last.
inline constexpr std::uint32_t kBytesPerDumpLine = 16;
inline constexpr std::size_t kMinOffsetDigits = 4;
inline constexpr std::size_t kMaxOffsetDigits = 8;
inline constexpr char kOffsetSeparator = '-';
inline constexpr char kOffsetsEnd = ':';
// " hh": the characters a byte takes.
inline constexpr std::size_t kDumpByteWidth = 3;
inline constexpr std::size_t kLongestDumpLine =
    2 * kMaxOffsetDigits + 2 + kDumpByteWidth * kBytesPerDumpLine;

}  // namespace errorlog::line_format
