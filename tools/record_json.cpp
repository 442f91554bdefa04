// errorlog tool: parse's records as JSON Lines.
#include "record_json.hpp"

#include <array>
#include <cstring>

#include "errorlog.h"
#include "line_format.hpp"
#include "logread/text/hex.hpp"
#include "output.hpp"
#include "record_fields.hpp"

namespace errorlog::tool {

namespace {

using logread::Kind;
using logread::Record;

// The room of the members every object may have besides its strings and
// bytes: keys, numbers, flags and the sense fields' numbers.
constexpr std::size_t kFixedRoom = 512;
// A number with its comma or a member's key.
constexpr std::size_t kNumberRoom = 24;

// Two hex digits a byte; a byte of an undecided range as "??".
void writeBytes(JsonLine &json, std::span<const std::uint8_t> bytes, std::span<const logread::UndecidedRange> undecided) {
  json.name("bytes");
  // Two digits a byte and the two quotes: 3 bytes take 8 characters.
  char *to = json.reserve(2 * bytes.size() + 2);
  *to++ = '"';
  to = writeHexBytes(to, bytes, undecided);
  *to = '"';
}

void writeLines(JsonLine &json, std::string_view key, std::span<const std::uint64_t> lines, std::uint64_t base) {
  json.name(key);
  json.raw("[");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) json.raw(",");
    json.digits(base + lines[i]);
  }
  json.raw("]");
}

// Strings that may need escapes are counted through jsonStringRoom; hex, errorNumber and length
// are written without escaping and count at their own size. A new string member must be added here
// too, or the room record() asks for falls short.
std::size_t stringRoom(const Record &record) {
  return jsonStringRoom(record.file.size() + record.host.size() + record.module.size() + record.pid.size() + record.tid.size() +
                        record.text.size() + record.description.size() + record.systemText.size() +
                        record.raw.size()) +
         record.hex.size() + record.errorNumber.size() + record.length.size() + kFixedRoom;
}

}  // namespace

// The text is made before code and filled change, so if making it throws, the slot still answers
// for its old code.
void RecordJson::SenseFields::fill(Slot &slot, std::uint32_t code) {
  slot.json = senseFieldsJson(code);
  slot.code = code;
  slot.filled = true;
}

// Keeps the digits of the last number right-aligned in digits_, from begin_ on, and counts up in
// place when the next line follows, which spares the divisions. The same line again returns the
// digits as they are. The view points into digits_, so it must be used before the next call.
std::string_view RecordJson::LineNumber::text(std::uint64_t line) {
  if (line == value_ + 1) {
    value_ = line;
    std::size_t at = sizeof digits_;
    while (at > begin_ && digits_[at - 1] == '9') digits_[--at] = '0';
    // All digits were nines, so the number grows by one in front: 999 has become 000 and now 1000.
    // With no digits yet, as when value_ is 0 and line is 1, this writes the lone 1.
    if (at == begin_) {
      digits_[--begin_] = '1';
    } else {
      // The rightmost digit that was not a nine takes the carry: 199 has become 100 and now 200.
      ++digits_[at - 1];
    }
  } else if (line != value_ || begin_ == sizeof digits_) {
    value_ = line;
    begin_ = sizeof digits_;
    do {
      digits_[--begin_] = static_cast<char>('0' + line % 10);
      line /= 10;
    } while (line != 0);
  }
  return {digits_ + begin_, sizeof digits_ - begin_};
}

// Works out the room for the whole object before begin(), and sets sense_ and lineBase_, which
// message(), data() and dump() read later.
void RecordJson::record(const Record &record) {
  std::size_t room = stringRoom(record) + 2 * record.bytes.size();
  // Three rooms cover a range's keys and its first and last, and one more goes to each line
  // number: a range with two lines counts 120.
  for (const logread::UndecidedRange &range : record.undecided) room += 3 * kNumberRoom + kNumberRoom * range.lines.size();
  room += kNumberRoom * record.headers.size();
  // The sense fields of an err line's code: empty but for sense-derived
  // codes, and kept by code either way.
  sense_ = record.kind == Kind::err ? senseFields_.of(record.code) : std::string_view();
  room += sense_.size();
  lineBase_ = 0;
  if (key_ != nullptr) {
    room += jsonStringRoom(key_->host.size() + key_->fileId.size()) + 3 * kNumberRoom;
    lineBase_ = key_->lineBase;
  }
  JsonLine &json = out_;
  json.begin(room);
  if (!record.file.empty()) json.string("file", record.file);
  // A shipper's key names the host itself.
  if (!record.host.empty() && key_ == nullptr) json.string("host", record.host);
  // With a key, host and fileId come from it, and the line numbers count from its lineBase.
  if (key_ != nullptr) {
    json.string("host", key_->host);
    json.string("fileId", key_->fileId);
    json.number("offset", record.offset);
  }
  json.name("line");
  json.raw(line_.text(lineBase_ + record.line));
  json.plain("kind", logread::nameOf(record.kind));
  switch (record.kind) {
    case Kind::dump:
      dump(record);
      break;
    case Kind::unparsed:
    case Kind::torn:
      json.string("raw", record.raw);
      if (record.cut) json.boolean("cut", true);
      break;
    default:
      message(record);
      break;
  }
  json.end();
  json.keep();
}

void RecordJson::message(const Record &record) {
  JsonLine &json = out_;
  char iso[kIsoTimeLength];
  isoTime(record.time, iso);
  json.plain("time", std::string_view(iso, sizeof iso));
  // A plain line's fields need no escape: copied, they cost no scan.
  const bool plain = record.plain;
  // Serves module, text, description and systemText; file and host go through string() whatever
  // plain says.
  const auto text = [&](std::string_view key, std::string_view value) {
    if (plain) {
      json.plain(key, value);
    } else {
      json.string(key, value);
    }
  };
  text("module", record.module);
  json.integer("pid", record.pid);
  json.integer("tid", record.tid);
  // A start record ends with tid and has no text member.
  if (record.kind == Kind::start) return;
  text("text", record.text);
  switch (record.kind) {
    case Kind::err:
      json.number("code", record.code);
      json.name("hex");
      json.raw("\"0x");
      json.raw(record.hex);
      json.raw("\"");
      text("description", record.description);
      // Put in raw, with no comma added, so the text must bring its own leading comma and keys;
      // when empty it adds nothing.
      json.raw(sense_);
      break;
    case Kind::syserr:
      json.integer("errno", record.errorNumber);
      text("systemText", record.systemText);
      break;
    case Kind::data:
      data(record);
      break;
    default:
      break;
  }
}

void RecordJson::data(const Record &record) {
  JsonLine &json = out_;
  json.integer("length", record.length);
  writeBytes(json, record.bytes, record.undecided);
  if (record.truncated) json.boolean("truncated", true);
  if (record.ambiguous) json.boolean("ambiguous", true);
  if (record.bytesCut) json.boolean("bytesCut", true);
  if (record.undecided.empty()) return;
  json.name("undecided");
  json.raw("[");
  for (std::size_t i = 0; i < record.undecided.size(); ++i) {
    const logread::UndecidedRange &range = record.undecided[i];
    json.raw(i == 0 ? "{\"first\":" : ",{\"first\":");
    json.digits(range.first);
    json.number("last", range.last);
    // Only the line numbers are shifted by lineBase_; first and last are offsets into the bytes
    // and stay as they are.
    writeLines(json, "lines", range.lines, lineBase_);
    json.raw("}");
  }
  json.raw("]");
}

// A dump has no time, module, pid or tid members, so it does not pass through message().
void RecordJson::dump(const Record &record) {
  JsonLine &json = out_;
  json.boolean("attached", false);
  json.plain("reason", record.reason == logread::DumpReason::ambiguous ? "ambiguous" : "noHeader");
  json.number("first", record.first);
  json.number("last", record.last);
  writeBytes(json, record.bytes, {});
  if (!record.headers.empty()) writeLines(json, "headers", record.headers, lineBase_);
}

}  // namespace errorlog::tool
