// logread: a copy of a record that outlives the buffers its views point
// into, for the records that must wait before they go to the sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "record.hpp"

namespace errorlog::logread {

// Bytes in a buffer of their own that stays where it is when its owner
// moves, grown by doubling, never zeroed but where asked.
class ByteBuffer {
 public:
  std::uint8_t *data() { return data_.get(); }
  const std::uint8_t *data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  // Room for n bytes past size(), not counted in it yet.
  std::uint8_t *room(std::size_t n) {
    if (capacity_ - size_ < n) grow(size_ + n);
    return data_.get() + size_;
  }
  void added(std::size_t n) { size_ += n; }
  void append(const void *from, std::size_t n) {
    if (n == 0) return;
    std::memcpy(room(n), from, n);
    size_ += n;
  }
  // Shorter, or longer with zeros.
  void resize(std::size_t n);
  void clear() { size_ = 0; }
  // Empty, and its room given back.
  void release() {
    data_.reset();
    size_ = capacity_ = 0;
  }

 private:
  void grow(std::size_t atLeast);

  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A record's fields, its texts copied into one buffer of its own. An
// object is meant to be reused: store() keeps the buffers' room, so that a
// queue of them costs no allocation once it has warmed up.
//
// A reader's texts are views into the one line it read, so they are copied
// as one block, from the first text's first byte to the last one's end,
// each view moved to the same place in the copy; texts that lie far apart
// (given from strings of their own) are copied one after the other
// instead. file is not copied: it names the input, and outlives every
// record of it. The copy's buffers stay where they are when the object
// moves, so the views stay good.
class StoredRecord {
 public:
  // Copies every field of record but file, which must outlive this copy.
  // bytes, headers and undecided are copied into bytes(), lines() and the
  // ranges (see addRange).
  void store(const Record &record);

  // The record, its views pointing into this object: valid until it is
  // changed.
  const Record &view();

  // The record's fields other than its lists, to set marks on.
  Record &fields() { return fields_; }

  // The bytes of a dump line, or of a data record's dump.
  ByteBuffer &bytes() { return bytes_; }
  const ByteBuffer &bytes() const { return bytes_; }
  // A dump record's candidate headers, or the lines of a data record's
  // undecided ranges (addRange).
  std::vector<std::uint64_t> &lines() {
    lists_ = true;
    return lines_;
  }

  // A data record's undecided range: its candidate lines are the last
  // count entries of lines().
  void addRange(std::uint64_t first, std::uint64_t last, std::size_t count);

  // What the record holds of its own, as the attacher's limits count it:
  // every text (file too) as if copied alone, and its lists.
  std::size_t heldBytes() const {
    return textBytes_ + bytes_.size() + lines_.size() * sizeof(std::uint64_t) + ranges_.size() * sizeof(Range);
  }

  // Empties the record's texts and lists (store() sets every field again);
  // a buffer much bigger than a line needs is given back, so that a queue
  // that once held a long line does not keep its room.
  void clear() {
    text_.clear();
    textBytes_ = 0;
    if (text_.capacity() > kKeptRoom) text_.release();
    bytes_.clear();
    if (bytes_.capacity() > kKeptRoom) bytes_.release();
    if (lists_) clearLists();
  }

 private:
  struct Range {
    std::uint64_t first;
    std::uint64_t last;
    std::size_t begin;
    std::size_t count;
  };
  // More than a line of the library's needs.
  static constexpr std::size_t kKeptRoom = 512;

  void storeApart(const Record &record);
  void clearLists();

  Record fields_;
  std::size_t textBytes_ = 0;  // the texts' lengths, file's too
  ByteBuffer text_;
  ByteBuffer bytes_;
  bool lists_ = false;  // lines_ or ranges_ may hold something
  std::vector<std::uint64_t> lines_;
  std::vector<Range> ranges_;
  // The ranges as the record shows them, made by view().
  std::vector<UndecidedRange> rangeViews_;
};

}  // namespace errorlog::logread
