// errorlog tool: parse's records as CSV rows.
#include "record_csv.hpp"

#include <charconv>

#include "logread/text/utf8.hpp"

namespace errorlog::tool {

namespace {

using logread::Kind;
using logread::Record;

// Builds one CSV row for each record in row_ and hands it to out_ whole. record() writes the
// columns every kind has, then leaves the rest to message(), to dump() or to the raw text by the
// record's kind; message() goes on to data() for data records. Values are appended straight to
// row_ and at() puts in the commas, so columns must be visited in the order of kColumns. row_ and
// column_ start afresh with each record, while sense_ keeps its last code from one record to the
// next.
constexpr std::string_view kRowEnd = "\r\n";

}  // namespace

// Built on the first call and kept, so the returned view stays valid afterwards.
std::string_view RecordCsv::header() {
  static const std::string row = [] {
    std::string names;
    for (const std::string_view name : kColumns) {
      if (!names.empty()) names += ',';
      names += name;
    }
    return names + std::string(kRowEnd);
  }();
  return row;
}

void RecordCsv::record(const Record &record) {
  row_.clear();
  column_ = 0;
  // file is column 0, where column_ already stands, so no at() is needed.
  if (!record.file.empty()) text(record.file);
  if (!record.host.empty()) {
    at(column("host"));
    text(record.host);
  }
  at(column("line"));
  number(record.line);
  at(column("kind"));
  row_ += logread::nameOf(record.kind);
  switch (record.kind) {
    case Kind::dump:
      dump(record);
      break;
    case Kind::unparsed:
    case Kind::torn:
      at(column("raw"));
      text(record.raw);
      if (record.cut) {
        at(column("cut"));
        flag(true);
      }
      break;
    default:
      message(record);
      break;
  }
  // Pads up to the last column, so that each row has 31 separating commas whatever its kind; a
  // start record, ending at tid (7), gets 24 here.
  at(kColumns.size() - 1);
  row_ += kRowEnd;
  out_.append(row_);
}

// Appends one comma for each column passed: from text (8) to errno (17) that is nine, leaving
// eight empty fields between. Staying on the same column adds none. column must not be below
// column_, as the unsigned difference would wrap to a huge count.
void RecordCsv::at(std::size_t column) {
  row_.append(column - column_, ',');
  column_ = column;
}

void RecordCsv::text(std::string_view value) {
  bool quoted = false;
  bool ascii = true;
  for (const char c : value) {
    quoted = quoted || c == ',' || c == '"' || c == '\r' || c == '\n';
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  // Plain ASCII without special characters is copied whole; the rest goes byte by byte.
  if (!quoted && ascii) {
    row_ += value;
    return;
  }
  if (quoted) row_ += '"';
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte == '"') {
      row_ += "\"\"";
    } else if (byte < 0x80) {
      row_ += static_cast<char>(byte);
    } else if (const std::size_t length = logread::text::decodeUtf8(value.substr(i)).length; length != 0) {
      row_.append(value, i, length);
      // The loop's own ++i steps over the last byte of the sequence.
      i += length - 1;
    } else {
      // The character of the byte's value, as the JSON's \u00XX stands for.
      row_ += static_cast<char>(0xC0 | byte >> 6);
      // The byte 0xE9, for one, becomes 0xC3 0xA9, which is U+00E9.
      row_ += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  if (quoted) row_ += '"';
}

void RecordCsv::number(std::uint64_t value) {
  // 20 digits hold the largest 64-bit value, 18446744073709551615, so to_chars cannot run out of
  // room.
  char digits[20];
  row_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// "-007" gives "-7" and "000" gives "0", since the last digit is kept; an empty value leaves the
// field empty.
void RecordCsv::integer(std::string_view digits) {
  if (!digits.empty() && digits.front() == '-') {
    row_ += '-';
    digits.remove_prefix(1);
  }
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  row_ += digits;
}

// Adds no quotes of its own: the list's commas would split the field, so the callers put it inside
// a quoted one.
void RecordCsv::lines(std::span<const std::uint64_t> lines) {
  row_ += '[';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) row_ += ',';
    number(lines[i]);
  }
  row_ += ']';
}

void RecordCsv::message(const Record &record) {
  at(column("time"));
  char iso[kIsoTimeLength];
  isoTime(record.time, iso);
  row_.append(iso, sizeof iso);
  at(column("module"));
  text(record.module);
  at(column("pid"));
  integer(record.pid);
  at(column("tid"));
  integer(record.tid);
  if (record.kind == Kind::start) return;
  at(column("text"));
  text(record.text);
  switch (record.kind) {
    case Kind::err:
      at(column("code"));
      number(record.code);
      at(column("hex"));
      row_ += "0x";
      row_ += record.hex;
      at(column("description"));
      text(record.description);
      // of() must come first, as the getters below read the code it stored.
      if (sense_.of(record.code)) {
        at(column("status"));
        number(sense_.status());
        at(column("senseKey"));
        number(sense_.senseKey());
        at(column("asc"));
        number(sense_.asc());
        at(column("ascq"));
        number(sense_.ascq());
        at(column("fields"));
        text(sense_.fields());
      }
      break;
    case Kind::syserr:
      at(column("errno"));
      integer(record.errorNumber);
      at(column("systemText"));
      text(record.systemText);
      break;
    case Kind::data:
      data(record);
      break;
    default:
      break;
  }
}

void RecordCsv::data(const Record &record) {
  at(column("length"));
  integer(record.length);
  at(column("bytes"));
  // The hex is written in place, so the pointer is taken only after resize(), which may move the
  // row's storage.
  const std::size_t from = row_.size();
  row_.resize(from + 2 * record.bytes.size());
  writeHexBytes(row_.data() + from, record.bytes, record.undecided);
  if (record.truncated) {
    at(column("truncated"));
    flag(true);
  }
  if (record.ambiguous) {
    at(column("ambiguous"));
    flag(true);
  }
  if (record.bytesCut) {
    at(column("bytesCut"));
    flag(true);
  }
  if (record.undecided.empty()) return;
  // The list's JSON text, its quotes doubled.
  at(column("undecided"));
  row_ += "\"[";
  for (std::size_t i = 0; i < record.undecided.size(); ++i) {
    const logread::UndecidedRange &range = record.undecided[i];
    row_ += i == 0 ? "{\"\"first\"\":" : ",{\"\"first\"\":";
    number(range.first);
    row_ += ",\"\"last\"\":";
    number(range.last);
    row_ += ",\"\"lines\"\":";
    lines(range.lines);
    row_ += '}';
  }
  row_ += "]\"";
}

// bytes comes before attached here because kColumns has them so, unlike the member order of the
// JSON object.
void RecordCsv::dump(const Record &record) {
  at(column("bytes"));
  const std::size_t from = row_.size();
  row_.resize(from + 2 * record.bytes.size());
  writeHexBytes(row_.data() + from, record.bytes, {});
  at(column("attached"));
  flag(false);
  at(column("reason"));
  row_ += record.reason == logread::DumpReason::ambiguous ? "ambiguous" : "noHeader";
  at(column("first"));
  number(record.first);
  at(column("last"));
  number(record.last);
  if (record.headers.empty()) return;
  at(column("headers"));
  row_ += '"';
  lines(record.headers);
  row_ += '"';
}

}  // namespace errorlog::tool
