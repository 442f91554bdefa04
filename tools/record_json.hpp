// errorlog tool: parse's records as JSON Lines, one object a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "json_line.hpp"
#include "logread/record.hpp"

namespace errorlog::tool {

// A sink that writes each record as one JSON object into out: line, kind,
// and the record's fields by kind, in camelCase as describe --json names
// them. Several readers of one run may share it, so that their objects
// leave in the order they are made.
class RecordJson final : public logread::Sink {
 public:
  explicit RecordJson(JsonLine &out) : out_(out) {}

  // What a shipper adds to every object, so that each record of each host
  // has a key of its own: host, fileId and offset, written after file; and
  // a file read on from its middle has its line numbers (line, headers and
  // an undecided range's lines) counted on from lineBase.
  struct Key {
    std::string_view host;
    std::string_view fileId;
    std::uint64_t lineBase = 0;
  };
  // key is read at every record from now on, and must outlive them; null,
  // as parse has it, for none.
  void setKey(const Key *key) { key_ = key; }

  void record(const logread::Record &record) override;

 private:
  // The members a sense-derived code adds to its err object (none for any
  // other code), kept by code: making them costs more than the rest of the
  // line, and a log repeats its codes.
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

  // A line number as decimal text, counted up in place: records mostly come
  // with the next line's number, and adding one to text costs less than
  // writing a number.
  class LineNumber {
   public:
    std::string_view text(std::uint64_t line);

   private:
    std::uint64_t value_ = 0;
    char digits_[20] = {};  // as many as 2^64 - 1 has
    std::size_t begin_ = sizeof digits_;
  };

  void message(const logread::Record &record);
  void data(const logread::Record &record);
  void dump(const logread::Record &record);

  JsonLine &out_;
  SenseFields senseFields_;
  LineNumber line_;
  std::string_view sense_;  // the record's sense fields, while it is written
  const Key *key_ = nullptr;
  std::uint64_t lineBase_ = 0;  // key_'s, while a record is written
};

}  // namespace errorlog::tool
