// errorlog: the description index, a perfect hash over both tables built
// when the library is compiled.
//
// A code becomes one 32-bit key, the key one multiplication and shift away
// from its slot, the slot an entry whose key either matches or does not.
// No step needs a branch on the code, so a lookup costs the same for table
// codes in any order, sense-derived codes with and without a row, and any
// other value. The checks at the end prove, for the tables as they stand,
// that every row is found by its code and that no two keys share a slot;
// the tests hold every other code to the rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "errorlog.h"
#include "sense_table.hpp"
#include "status_table.hpp"

namespace errorlog::status {

// A code with bit 31 set is pending; one with 0100 in its top four bits is
// sense-derived; any other is a plain code, described by its own row.
constexpr bool isPending(std::uint32_t code) { return (code & 0x80000000u) != 0; }
constexpr bool isSenseDerived(std::uint32_t code) { return (code >> 28) == (ERRORLOG_KELM_BASE >> 28); }

// The key a code is looked up by. A sense-derived code's key is the sense
// marker and the firmware error row it names: below ASCQ 0x50 the ASCQ
// alone, from there up ASC and ASCQ. Any other code is its own key, which
// no plain code shares, and pending codes meet no row at all.
constexpr std::uint32_t lookupKey(std::uint32_t code) {
  const auto ascq = static_cast<std::uint8_t>(code >> 8);
  const auto row = static_cast<std::uint16_t>(ascq < 0x50 ? ascq : code >> 8);
  return isSenseDerived(code) ? (ERRORLOG_KELM_BASE | row) : code;
}

// The key of the empty slots' entry: sense-marked, so no plain or pending
// code is it, and past every 16-bit row key, so no sense-derived code is.
inline constexpr std::uint32_t kNoKey = ERRORLOG_KELM_BASE | 0x10000u;
static_assert(isSenseDerived(kNoKey) && kNoKey > (ERRORLOG_KELM_BASE | 0xFFFFu));

struct IndexEntry {
  std::uint32_t key;
  const char *text;
};

constexpr const char *statusText(std::uint32_t code) {
  for (const StatusRow &row : kStatusRows) {
    if (row.code == code) return row.text;
  }
  return nullptr;
}

constexpr bool isPlain(const StatusRow &row) { return !isPending(row.code) && !isSenseDerived(row.code); }

constexpr std::size_t plainRowCount() {
  std::size_t count = 0;
  for (const StatusRow &row : kStatusRows) count += isPlain(row) ? 1 : 0;
  return count;
}

// Entries 0 to 15 hold the texts of codes whose key finds no row, by the
// code's top four bits: "request is pending" with bit 31, "f/w returns an
// error code" for a sense-derived code, else "unknown error". Their key is
// kNoKey, and an empty slot names entry 0. Then come every plain status row
// under its code and every firmware error row under its sense key, all with
// the tables' own texts.
inline constexpr std::size_t kClassEntryCount = 16;
inline constexpr std::size_t kIndexEntryCount = kClassEntryCount + plainRowCount() + kSenseRowCount;

constexpr std::array<IndexEntry, kIndexEntryCount> indexEntries() {
  std::array<IndexEntry, kIndexEntryCount> entries{};
  std::size_t next = 0;
  for (; next < kClassEntryCount; ++next) {
    const auto code = static_cast<std::uint32_t>(next << 28);
    const std::uint32_t row = isPending(code) ? 0x80000000u : isSenseDerived(code) ? ERRORLOG_KELM_BASE : 0x1u;
    entries[next] = {kNoKey, statusText(row)};
  }
  for (const StatusRow &row : kStatusRows) {
    if (isPlain(row)) entries[next++] = {row.code, row.text};
  }
  for (const SenseRow &row : kSenseRows) entries[next++] = {ERRORLOG_KELM_BASE | row.key(), row.text};
  return entries;
}
inline constexpr auto kIndexEntries = indexEntries();

// 4096 slots for under 300 keys: a multiplier that gives each key a slot
// of its own turns up within a few candidates (the 13th for the tables as
// they stand), and slots and entries together take under 13 KiB, well
// inside the first-level data cache. 2048 slots measured no faster and
// need over a hundred candidates.
inline constexpr unsigned kSlotBits = 12;
inline constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;

constexpr std::size_t slotOf(std::uint32_t key, std::uint32_t multiplier) {
  return static_cast<std::uint32_t>(key * multiplier) >> (32 - kSlotBits);
}

constexpr bool givesEveryKeyItsOwnSlot(std::uint32_t multiplier) {
  std::array<bool, kSlotCount> taken{};
  for (std::size_t i = kClassEntryCount; i < kIndexEntryCount; ++i) {
    bool &slot = taken[slotOf(kIndexEntries[i].key, multiplier)];
    if (slot) return false;
    slot = true;
  }
  return true;
}

// The first odd number of a fixed pseudo-random sequence that separates
// every key, or 0 when none of the first 200 does (more would outrun the
// compilers' budget for evaluating constants).
constexpr std::uint32_t findMultiplier() {
  std::uint32_t candidate = 0x9E3779B9u;
  for (int tries = 0; tries < 200; ++tries) {
    if (givesEveryKeyItsOwnSlot(candidate | 1u)) return candidate | 1u;
    candidate = candidate * 1664525u + 1013904223u;
  }
  return 0;
}
inline constexpr std::uint32_t kSlotMultiplier = findMultiplier();
static_assert(kSlotMultiplier != 0, "no multiplier separates the keys: give the index more slot bits");

// Each slot holds the number of the entry whose key lands there, or 0.
constexpr std::array<std::uint16_t, kSlotCount> indexSlots() {
  std::array<std::uint16_t, kSlotCount> slots{};
  for (std::size_t i = kClassEntryCount; i < kIndexEntryCount; ++i) {
    slots[slotOf(kIndexEntries[i].key, kSlotMultiplier)] = static_cast<std::uint16_t>(i);
  }
  return slots;
}
inline constexpr auto kIndexSlots = indexSlots();

// The description of any code: getErrorDescription. A miss picks its
// class entry by number, not by text: GCC 12 and Clang 14 make this choice
// a conditional move, where a choice between two loaded texts became a
// branch that mixed codes mispredict.
constexpr const char *describeCode(std::uint32_t code) {
  const std::uint32_t key = lookupKey(code);
  const std::uint32_t slot = kIndexSlots[slotOf(key, kSlotMultiplier)];
  const std::uint32_t entry = kIndexEntries[slot].key == key ? slot : code >> 28;
  return kIndexEntries[entry].text;
}

// Every plain status row is found by its code, "request is pending" by
// 0x80000000, and every firmware error row by a code that names it,
// generic rows under any ASC. 0x40000000 names the generic row 0x00,
// "success"; its status row is the class text checked below.
constexpr bool everyRowIsFound() {
  for (const StatusRow &row : kStatusRows) {
    if (!isSenseDerived(row.code) && describeCode(row.code) != row.text) return false;
  }
  for (const SenseRow &row : kSenseRows) {
    const std::uint32_t code = ERRORLOG_KELM_BASE | 0x0F0000FFu | std::uint32_t{row.key()} << 8;
    if (describeCode(code) != row.text) return false;
    if (row.ascq < 0x50 && describeCode(code | 0xFF0000u) != row.text) return false;
  }
  return true;
}
static_assert(everyRowIsFound(), "a row the index does not find by its code");

constexpr bool classTextsAreTheRows() {
  for (std::size_t i = 0; i < kClassEntryCount; ++i) {
    if (kIndexEntries[i].text == nullptr) return false;
  }
  return describeCode(0x2u) == statusText(0x1u) && describeCode(0x40003000u) == statusText(ERRORLOG_KELM_BASE) &&
         describeCode(0xFFFFFFFFu) == statusText(0x80000000u) && describeCode(ERRORLOG_KELM_BASE) == kSenseRows[0].text;
}
static_assert(classTextsAreTheRows(), "codes without a row must meet their class's row, and 0x40000000 \"success\"");

constexpr std::size_t slotsInUse() {
  std::size_t used = 0;
  for (std::uint16_t entry : kIndexSlots) used += entry != 0 ? 1 : 0;
  return used;
}
static_assert(slotsInUse() == kIndexEntryCount - kClassEntryCount, "two keys share a slot");
static_assert(kIndexEntryCount - kClassEntryCount == kStatusRowCount - 2 + kSenseRowCount,
              "every row but the two class rows has an entry");
static_assert(sizeof kIndexSlots + sizeof kIndexEntries <= 13 * 1024, "the index fits in 13 KiB");

}  // namespace errorlog::status
