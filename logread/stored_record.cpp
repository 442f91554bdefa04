// logread: a copy of a record that outlives the buffers its views point into.
#include "stored_record.hpp"

#include <array>
#include <utility>

namespace errorlog::logread {

namespace {

// Every text of a record but file.
constexpr std::array<std::string_view Record::*, 11> kTexts = {
    &Record::time, &Record::module,      &Record::pid,         &Record::tid,        &Record::text,   &Record::hex,
    &Record::description, &Record::errorNumber, &Record::systemText, &Record::length, &Record::raw,
};

// Texts this much longer together than their lengths are not one line's:
// copying the bytes between them would cost more than it saves.
constexpr std::size_t kMaxGaps = 64;

// f(text) for each text, unrolled, so that each is a member at a fixed
// place rather than one a pointer read from the table names.
template <typename R, typename F, std::size_t... I>
void eachText(R &record, F &&f, std::index_sequence<I...>) {
  (f(record.*kTexts[I]), ...);
}

template <typename R, typename F>
void eachText(R &record, F &&f) {
  eachText(record, f, std::make_index_sequence<kTexts.size()>());
}

std::uintptr_t addressOf(const char *at) { return reinterpret_cast<std::uintptr_t>(at); }

}  // namespace

void ByteBuffer::resize(std::size_t n) {
  if (n > size_) std::memset(room(n - size_), 0, n - size_);
  size_ = n;
}

void ByteBuffer::grow(std::size_t atLeast) {
  std::size_t capacity = capacity_ < 64 ? 64 : 2 * capacity_;
  while (capacity < atLeast) capacity *= 2;
  auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ = capacity;
}

void StoredRecord::store(const Record &record) {
  fields_ = record;
  // The block the texts lie in.
  auto lowest = ~std::uintptr_t{0};
  std::uintptr_t highest = 0;
  std::size_t total = 0;
  eachText(record, [&](std::string_view text) {
    const std::uintptr_t from = addressOf(text.data());
    const std::uintptr_t to = from + text.size();
    lowest = !text.empty() && from < lowest ? from : lowest;
    highest = !text.empty() && to > highest ? to : highest;
    total += text.size();
  });
  textBytes_ = total + record.file.size();
  text_.clear();
  if (total != 0 && highest - lowest <= 2 * total + kMaxGaps) {
    text_.append(reinterpret_cast<const char *>(lowest), highest - lowest);
    // Each text at the same distance from the block's start as it was; an
    // empty one at the start.
    const char *const base = reinterpret_cast<const char *>(text_.data());
    eachText(fields_, [&](std::string_view &text) {
      text = std::string_view(text.empty() ? base : base + (addressOf(text.data()) - lowest), text.size());
    });
  } else if (total != 0) {
    storeApart(record);
  }
  bytes_.clear();
  bytes_.append(record.bytes.data(), record.bytes.size());
  fields_.bytes = {};
  fields_.headers = {};
  fields_.undecided = {};
  if (!record.headers.empty() || !record.undecided.empty()) {
    lists_ = true;
    lines_.assign(record.headers.begin(), record.headers.end());
    ranges_.clear();
    for (const UndecidedRange &range : record.undecided) {
      lines_.insert(lines_.end(), range.lines.begin(), range.lines.end());
      addRange(range.first, range.last, range.lines.size());
    }
  } else if (lists_) {
    clearLists();
  }
}

void StoredRecord::storeApart(const Record &record) {
  eachText(record, [&](std::string_view text) { text_.append(text.data(), text.size()); });
  const char *const base = reinterpret_cast<const char *>(text_.data());
  std::size_t at = 0;
  eachText(fields_, [&](std::string_view &text) {
    text = std::string_view(base + at, text.size());
    at += text.size();
  });
}

void StoredRecord::addRange(std::uint64_t first, std::uint64_t last, std::size_t count) {
  lists_ = true;
  ranges_.push_back(Range{first, last, lines_.size() - count, count});
}

const Record &StoredRecord::view() {
  // Most records have no lists: their spans were left empty by store().
  if (bytes_.size() == 0 && !lists_) return fields_;
  fields_.bytes = std::span<const std::uint8_t>(bytes_.data(), bytes_.size());
  fields_.headers = {};
  fields_.undecided = {};
  if (ranges_.empty()) {
    fields_.headers = lines_;
  } else {
    rangeViews_.clear();
    for (const Range &range : ranges_) {
      rangeViews_.push_back(
          UndecidedRange{range.first, range.last, std::span<const std::uint64_t>(lines_).subspan(range.begin, range.count)});
    }
    fields_.undecided = rangeViews_;
  }
  return fields_;
}

void StoredRecord::clearLists() {
  lists_ = false;
  lines_.clear();
  ranges_.clear();
  if (lines_.capacity() > kKeptRoom / sizeof(std::uint64_t)) std::vector<std::uint64_t>().swap(lines_);
  if (ranges_.capacity() > kKeptRoom / sizeof(Range)) std::vector<Range>().swap(ranges_);
  if (rangeViews_.capacity() > kKeptRoom / sizeof(UndecidedRange)) std::vector<UndecidedRange>().swap(rangeViews_);
}

}  // namespace errorlog::logread
