// errorlog tool: parse's records as the log's own lines.
#include "record_text.hpp"

#include <charconv>

#include "errorlog.h"
#include "escape.hpp"
#include "line_format.hpp"

namespace errorlog::tool {

namespace {

using logread::Kind;
using logread::Record;
namespace format = line_format;

// Printable ASCII: what a terminal shows as it is, and most of a log.
bool printableAscii(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // A tab, DEL and every byte of a multi-byte UTF-8 character fail this test, so a value holding
    // one takes the slower path through appendEscaped. An empty value passes.
    if (byte < 0x20 || byte >= 0x7F) return false;
  }
  return true;
}

}  // namespace

// Builds all the record's lines in lines_ and hands them to out_ in a single append at the end.
// Each case ends its own lines, since one record may take several.
void RecordText::record(const Record &record) {
  lines_.clear();
  startLine(record);
  switch (record.kind) {
    case Kind::dump: {
      lines_ += record.reason == logread::DumpReason::ambiguous ? "[dump, ambiguous: headers " : "[dump, no header";
      if (record.reason == logread::DumpReason::ambiguous) lineList(record.headers);
      lines_ += "] ";
      // writeHexBytes writes through a bare pointer, so hex_ must have its full size first, two
      // digits a byte. The resize also drops digits left from a longer dump.
      hex_.resize(2 * record.bytes.size());
      writeHexBytes(hex_.data(), record.bytes, {});
      char offsets[kMaxDumpOffsetsLength];
      lines_.append(offsets, writeDumpOffsets(offsets, record.first, record.last));
      for (std::size_t i = 0; i < hex_.size(); i += 2) {
        lines_ += ' ';
        lines_.append(hex_, i, 2);
      }
      endLine();
      break;
    }
    case Kind::unparsed:
      lines_ += record.cut ? "[unparsed, cut] " : "[unparsed] ";
      field(record.raw);
      endLine();
      break;
    case Kind::torn:
      lines_ += "[torn] ";
      field(record.raw);
      endLine();
      break;
    // The other kinds share the layout of a message line. It is ended before errorNotes or data
    // run, because those add whole lines of their own below it.
    default:
      message(record);
      endLine();
      if (record.kind == Kind::err) errorNotes(record);
      if (record.kind == Kind::data) data(record);
      break;
  }
  out_.append(lines_);
}

void RecordText::startLine(const Record &record) {
  if (record.file.empty() && record.host.empty()) return;
  // The escaped prefix is kept until the file or host changes. Both members start empty, and a
  // record with neither name has already returned, so the first named record always builds it.
  if (record.file != file_ || record.host != host_) {
    file_ = record.file;
    host_ = record.host;
    prefix_.clear();
    // "HOST FILE: ", as a bundle of several hosts' logs is read.
    if (!host_.empty()) {
      appendEscaped(prefix_, host_, Escapes::line);
      prefix_ += ' ';
    }
    appendEscaped(prefix_, file_, Escapes::line);
    prefix_ += ": ";
  }
  lines_ += prefix_;
}

void RecordText::field(std::string_view value) {
  if (printableAscii(value)) {
    lines_ += value;
  } else {
    appendEscaped(lines_, value, Escapes::controls);
  }
}

void RecordText::number(std::uint64_t value) {
  // Room for 2^64 - 1, which has 20 digits, so to_chars cannot run out of space and its result
  // needs no check.
  char digits[20];
  lines_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Puts the line together from the fields' text, including pid, tid and length, rather than from
// parsed numbers. It leaves the line open for the caller to end.
void RecordText::message(const Record &record) {
  field(record.time);
  lines_ += format::kTagOpen;
  field(record.module);
  lines_ += format::kTagSeparator;
  field(record.pid);
  lines_ += format::kTagSeparator;
  field(record.tid);
  lines_ += format::kTagClose;
  switch (record.kind) {
    case Kind::start:
      lines_ += format::kStarted;
      break;
    case Kind::err:
      lines_ += format::kErrorHead;
      field(record.text);
      lines_ += format::kStatusHead;
      field(record.hex);
      lines_ += format::kStatusClose;
      field(record.description);
      break;
    case Kind::syserr:
      lines_ += format::kErrorHead;
      field(record.text);
      lines_ += format::kSystemHead;
      field(record.errorNumber);
      lines_ += format::kSystemClose;
      field(record.systemText);
      break;
    case Kind::data:
      field(record.text);
      lines_ += format::kDataHead;
      field(record.length);
      lines_ += format::kDataClose;
      break;
    default:
      field(record.text);
      break;
  }
}

// What the library knows of the code that the line does not say.
void RecordText::errorNotes(const Record &record) {
  const std::string_view known = getErrorDescription(record.code);
  if (record.description != known) {
    startLine(record);
    lines_ += "  description: ";
    field(known);
    endLine();
  }
  // This call must come before the getters below, which take no code themselves and answer for the
  // one given here.
  if (!sense_.of(record.code)) return;
  startLine(record);
  lines_ += "  sense: status=";
  number(sense_.status());
  lines_ += " senseKey=";
  number(sense_.senseKey());
  lines_ += " asc=";
  number(sense_.asc());
  lines_ += " ascq=";
  number(sense_.ascq());
  lines_ += " fields=";
  field(sense_.fields());
  endLine();
}

void RecordText::data(const Record &record) {
  hex_.resize(2 * record.bytes.size());
  // An undecided byte still fills two characters, so dumpLines can find each byte by its position
  // alone.
  writeHexBytes(hex_.data(), record.bytes, record.undecided);
  dumpLines(record, hex_);
  if (record.truncated || record.ambiguous || record.bytesCut) {
    startLine(record);
    lines_ += "  flags:";
    // Holds what goes before the next flag: a space for the first, then a comma. Truncated and
    // bytes cut alone give "  flags: truncated, bytes cut".
    const char *comma = " ";
    const auto flag = [&](bool set, const char *name) {
      if (!set) return;
      lines_ += comma;
      lines_ += name;
      comma = ", ";
    };
    flag(record.truncated, "truncated");
    flag(record.ambiguous, "ambiguous");
    flag(record.bytesCut, "bytes cut");
    endLine();
  }
  for (const logread::UndecidedRange &range : record.undecided) {
    startLine(record);
    lines_ += "  undecided: ";
    char offsets[kMaxDumpOffsetsLength];
    // The offsets without the colon that ends them in a dump line.
    lines_.append(offsets, writeDumpOffsets(offsets, static_cast<std::uint32_t>(range.first),
                                            static_cast<std::uint32_t>(range.last)) - 1);
    lines_ += range.lines.size() == 1 ? " in line " : " in one of lines ";
    lineList(range.lines);
    endLine();
  }
}

// For 18 bytes hex has 36 digits: the first line takes 32, and the second starts at digit 32 with
// 4 left, so its offsets are 16 to 17. Empty hex gives no lines.
void RecordText::dumpLines(const Record &record, std::string_view hex) {
  constexpr std::size_t kLineDigits = 2 * format::kBytesPerDumpLine;
  for (std::size_t at = 0; at < hex.size(); at += kLineDigits) {
    const std::size_t digits = hex.size() - at < kLineDigits ? hex.size() - at : kLineDigits;
    const std::size_t offset = at / 2;
    startLine(record);
    char offsets[kMaxDumpOffsetsLength];
    lines_.append(offsets, writeDumpOffsets(offsets, static_cast<std::uint32_t>(offset),
                                            static_cast<std::uint32_t>(offset + digits / 2 - 1)));
    // Sized for a full line. The loop below stays inside it because digits never exceeds
    // kLineDigits, and it needs an even count as it reads two digits a turn.
    char bytes[format::kDumpByteWidth * format::kBytesPerDumpLine];
    char *to = bytes;
    for (std::size_t i = 0; i < digits; i += 2) {
      *to++ = ' ';
      *to++ = hex[at + i];
      *to++ = hex[at + i + 1];
    }
    // Only the part written is appended, so a short last line has no padding.
    lines_.append(bytes, to);
    endLine();
  }
}

void RecordText::lineList(std::span<const std::uint64_t> lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) lines_ += ", ";
    number(lines[i]);
  }
}

}  // namespace errorlog::tool
