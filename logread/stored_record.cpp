// logread: a copy of a record that outlives the buffers its views point into.
#include "stored_record.hpp"

namespace errorlog::logread {

namespace {

// Every text of a record, in the order they are kept in the buffer.
constexpr std::array<std::string_view Record::*, 12> kTexts = {
    &Record::file, &Record::time,        &Record::module,      &Record::pid,        &Record::tid,
    &Record::text, &Record::hex,         &Record::description, &Record::errorNumber, &Record::systemText,
    &Record::length, &Record::raw,
};

}  // namespace

void StoredRecord::store(const Record &record) {
  static_assert(kTexts.size() == kTextFields);
  fields_ = record;
  text_.clear();
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    const std::string_view text = record.*kTexts[i];
    lengths_[i] = static_cast<std::uint32_t>(text.size());
    text_.append(text);
    fields_.*kTexts[i] = {};
  }
  bytes_.assign(record.bytes.begin(), record.bytes.end());
  lines_.assign(record.headers.begin(), record.headers.end());
  ranges_.clear();
  for (const UndecidedRange &range : record.undecided) {
    lines_.insert(lines_.end(), range.lines.begin(), range.lines.end());
    addRange(range.first, range.last, range.lines.size());
  }
  fields_.bytes = {};
  fields_.headers = {};
  fields_.undecided = {};
}

void StoredRecord::addRange(std::uint64_t first, std::uint64_t last, std::size_t count) {
  ranges_.push_back(Range{first, last, lines_.size() - count, count});
}

Record StoredRecord::view() const {
  Record record = fields_;
  std::size_t at = 0;
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    record.*kTexts[i] = std::string_view(text_).substr(at, lengths_[i]);
    at += lengths_[i];
  }
  record.bytes = bytes_;
  if (ranges_.empty()) {
    record.headers = lines_;
  } else {
    rangeViews_.clear();
    for (const Range &range : ranges_) {
      rangeViews_.push_back(
          UndecidedRange{range.first, range.last, std::span<const std::uint64_t>(lines_).subspan(range.begin, range.count)});
    }
    record.undecided = rangeViews_;
  }
  return record;
}

std::size_t StoredRecord::heldBytes() const {
  return text_.size() + bytes_.size() + lines_.size() * sizeof(std::uint64_t) + ranges_.size() * sizeof(Range);
}

void StoredRecord::clear() {
  text_.clear();
  bytes_.clear();
  lines_.clear();
  ranges_.clear();
  if (text_.capacity() > kKeptRoom) std::string().swap(text_);
  if (bytes_.capacity() > kKeptRoom) std::vector<std::uint8_t>().swap(bytes_);
  if (lines_.capacity() > kKeptRoom / sizeof(std::uint64_t)) std::vector<std::uint64_t>().swap(lines_);
  if (ranges_.capacity() > kKeptRoom / sizeof(Range)) std::vector<Range>().swap(ranges_);
  if (rangeViews_.capacity() > kKeptRoom / sizeof(UndecidedRange)) std::vector<UndecidedRange>().swap(rangeViews_);
}

}  // namespace errorlog::logread
