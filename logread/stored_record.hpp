// logread: a copy of a record that outlives the buffers its views point
// into, for the records that must wait before they go to the sink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record.hpp"

namespace errorlog::logread {

// A record's fields, its texts copied into one buffer of its own. An
// object is meant to be reused: store() keeps the buffers' room, so that a
// queue of them costs no allocation once it has warmed up.
class StoredRecord {
 public:
  // Copies every field of record. bytes, headers and undecided are copied
  // into bytes(), lines() and the ranges (see addRange).
  void store(const Record &record);

  // The record, its views pointing into this object: valid until it is
  // changed or moved.
  Record view() const;

  // The record's fields other than its texts and lists, to set marks on.
  Record &fields() { return fields_; }
  const Record &fields() const { return fields_; }

  // The bytes of a dump line, or of a data record's dump.
  std::vector<std::uint8_t> &bytes() { return bytes_; }
  const std::vector<std::uint8_t> &bytes() const { return bytes_; }
  // A dump record's candidate headers, or the lines of a data record's
  // undecided ranges (addRange).
  std::vector<std::uint64_t> &lines() { return lines_; }

  // A data record's undecided range: its candidate lines are the last
  // count entries of lines().
  void addRange(std::uint64_t first, std::uint64_t last, std::size_t count);

  // What the record holds of its own, as the attacher's limits count it.
  std::size_t heldBytes() const;

  // Empties the record's texts and lists (store() sets every field again);
  // a buffer much bigger than a line needs is given back, so that a queue
  // that once held a long line does not keep its room.
  void clear();

 private:
  struct Range {
    std::uint64_t first;
    std::uint64_t last;
    std::size_t begin;
    std::size_t count;
  };
  static constexpr std::size_t kTextFields = 12;
  // More than a line of the library's, with its file's name, needs.
  static constexpr std::size_t kKeptRoom = 512;

  Record fields_;
  std::array<std::uint32_t, kTextFields> lengths_{};
  std::string text_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint64_t> lines_;
  std::vector<Range> ranges_;
  // The ranges as the record shows them, made by view().
  mutable std::vector<UndecidedRange> rangeViews_;
};

}  // namespace errorlog::logread
