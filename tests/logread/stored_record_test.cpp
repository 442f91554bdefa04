// Tests of a waiting record's copy: every field comes back as it was once
// the buffers the record pointed into are gone, however its texts lay.
#include "logread/stored_record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace errorlog::logread {
namespace {

// A record's contents, copied out of it.
struct Contents {
  Kind kind = Kind::unparsed;
  std::uint64_t line = 0;
  std::uint32_t code = 0;
  std::uint64_t lengthValue = 0;
  bool plain = false;
  std::vector<std::string> texts;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> headers;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> undecided;
  bool operator==(const Contents &) const = default;
};

Contents contentsOf(const Record &record) {
  // The initialiser follows the order of the members in Contents: five values copied from the
  // record, then four empty lists that the code below fills. A member added to Contents must keep
  // that order.
  Contents contents{record.kind, record.line, record.code, record.lengthValue, record.plain, {}, {}, {}, {}};
  // The texts go into one list in a fixed order, so a text that comes back in another field's
  // place makes the comparison fail as surely as a changed one.
  for (const std::string_view text : {record.time, record.module, record.pid, record.tid, record.text, record.hex,
                                      record.description, record.errorNumber, record.systemText, record.length,
                                      record.raw}) {
    contents.texts.emplace_back(text);
  }
  contents.bytes.assign(record.bytes.begin(), record.bytes.end());
  contents.headers.assign(record.headers.begin(), record.headers.end());
  for (const UndecidedRange &range : record.undecided) {
    contents.undecided.push_back({range.first, {range.lines.begin(), range.lines.end()}});
  }
  return contents;
}

// What a record's views point into, wiped once the record is stored.
struct Source {
  std::string line;
  std::vector<std::string> apart;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> lines;
  std::vector<UndecidedRange> ranges;

  std::string_view at(std::size_t from, std::size_t count) const { return std::string_view(line).substr(from, count); }
  // The view returned points into an element of apart. If apart has to grow, its strings move, and
  // a short string's characters may move with it, so callers reserve room before the first call.
  std::string_view own(std::string text) {
    apart.push_back(std::move(text));
    return apart.back();
  }
  // The buffers are overwritten in place, not freed: a view that still points here then reads
  // changed but valid memory, and the test fails on a comparison instead of undefined behaviour.
  // The fill values occur in none of the cases.
  void wipe() {
    for (char &c : line) c = '#';
    for (std::string &text : apart) {
      for (char &c : text) c = '#';
    }
    for (std::uint8_t &byte : bytes) byte = 0xee;
    for (std::uint64_t &value : lines) value = 0;
  }
};

struct StoreCase {
  const char *name;
  // The record it returns points into the Source it was given, so that Source must outlive the
  // record.
  std::function<Record(Source &)> make;
  // GoogleTest finds this by its name and prints the case's name in failures, not the raw bytes of
  // the struct.
  friend void PrintTo(const StoreCase &c, std::ostream *out) { *out << c.name; }
};

// The tests below pick entries 0, 1 and 5 by index, so a new case belongs at the end.
const StoreCase kCases[] = {
    {"MessageInOneLine",
     [](Source &source) {
       // The offsets below count from the start of this line: the tag's '[' is at 20, so the
       // module starts at 21, and "ERR " takes 40 to 43, so the text starts at 44.
       source.line = "12/24/2026 22:29:51 [bench:13158:13159] ERR command 5 failed - (0x4030) logical drive not found";
       Record record;
       record.kind = Kind::err;
       record.line = 7;
       record.time = source.at(0, 19);
       record.module = source.at(21, 5);
       record.pid = source.at(27, 5);
       record.tid = source.at(33, 5);
       record.text = source.at(44, 16);
       record.hex = source.at(66, 4);
       record.description = source.at(72, 23);
       record.code = 0x4030;
       record.plain = true;
       return record;
     }},
    {"TextsOfStringsOfTheirOwn",
     [](Source &source) {
       source.apart.reserve(8);
       Record record;
       record.kind = Kind::syserr;
       record.pid = source.own("100");
       record.tid = source.own(std::string(300, 't'));
       record.text = source.own("cannot open");
       record.errorNumber = source.own("-23");
       record.systemText = source.own("Too many open files");
       return record;
     }},
    {"EmptyTextsPointingAnywhere",
     [](Source &source) {
       // Only time has characters here, "0000-000f". The empty text lies outside the line, so a
       // copy that took everything from the lowest to the highest address would reach into
       // unrelated memory.
       source.line = "0000-000f: de ad";
       Record record;
       record.kind = Kind::info;
       record.time = source.at(0, 9);
       record.module = source.at(3, 0);    // empty, inside the line
       record.text = std::string_view("", 0);  // empty, elsewhere
       return record;
     }},
    {"NoTextsAtAll", [](Source &) { return Record{}; }},
    {"DumpWithCandidates",
     [](Source &source) {
       source.bytes = {1, 2, 3, 4, 5};
       source.lines = {3, 9};
       Record record;
       record.kind = Kind::dump;
       record.bytes = source.bytes;
       record.headers = source.lines;
       return record;
     }},
    {"DataWithUndecidedRanges",
     [](Source &source) {
       source.line = "inquiry page 9 (DATA length 63)";
       source.bytes.assign(63, 0x5a);
       source.lines = {11, 12, 40};
       // Both ranges view source.lines, 11 and 12 for the first and 40 for the second, so that
       // vector must be filled before and not resized after.
       source.ranges = {{0, 15, std::span<const std::uint64_t>(source.lines).subspan(0, 2)},
                        {32, 47, std::span<const std::uint64_t>(source.lines).subspan(2, 1)}};
       Record record;
       record.kind = Kind::data;
       record.text = source.at(0, 14);
       record.length = source.at(28, 2);
       record.lengthValue = 63;
       record.bytes = source.bytes;
       record.undecided = source.ranges;
       return record;
     }},
    {"LineTooLongToKeepItsRoom",
     [](Source &source) {
       source.line = std::string(70000, 'r');
       Record record;
       record.kind = Kind::unparsed;
       record.raw = source.line;
       return record;
     }},
};

class StoredRecordCopy : public testing::TestWithParam<StoreCase> {};

TEST_P(StoredRecordCopy, GivesEveryFieldBackOnceItsSourceIsGone) {
  const std::string file = "app.log";
  // A record stored before, with lists and texts of its own, leaves
  // nothing behind.
  const bool isData = GetParam().name == std::string("DataWithUndecidedRanges");
  // The earlier record is the data case, with bytes and undecided ranges, unless that is the case
  // under test; then it is the one with separate strings. Either way the two records differ, and
  // leftovers would show.
  Source earlier;
  StoredRecord stored;
  stored.store(kCases[isData ? 1 : 5].make(earlier));

  Source source;
  Record record = GetParam().make(source);
  record.file = file;
  // Taken before the wipe, as the record's own views show the overwritten buffers afterwards.
  const Contents expected = contentsOf(record);
  stored.store(record);
  source.wipe();
  // The copy moves, as the queue's slots do when it grows.
  StoredRecord moved = std::move(stored);
  const Record &view = moved.view();
  EXPECT_EQ(contentsOf(view), expected);
  // Compares addresses, not characters: the file name is not copied, so its string must outlive
  // the stored record.
  EXPECT_EQ(view.file.data(), file.data()) << "file is kept as given";
}

INSTANTIATE_TEST_SUITE_P(Records, StoredRecordCopy, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What a record holds against the attacher's limits is its texts' lengths,
// not the block they were copied in with the bytes between them.
TEST(StoredRecord, HoldsItsTextsAndListsNotTheBytesBetween) {
  Source source;
  Record record = kCases[0].make(source);
  const std::string file = "app.log";
  record.file = file;
  source.bytes = {1, 2, 3};
  record.bytes = source.bytes;
  StoredRecord stored;
  stored.store(record);
  const std::size_t texts = record.time.size() + record.module.size() + record.pid.size() + record.tid.size() +
                            record.text.size() + record.hex.size() + record.description.size() + file.size();
  // With the line above the texts add up to 19+5+5+5+16+4+23 = 77, and 7 for the file name makes
  // 84. The 3 bytes bring it to 87, while the line alone is 95 characters long.
  EXPECT_EQ(stored.heldBytes(), texts + source.bytes.size());
}

}  // namespace
}  // namespace errorlog::logread
