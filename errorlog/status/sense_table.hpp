// errorlog: the firmware error table, keyed by ASC and ASCQ.
//
// Constant data shared by the lookup, the tests and the tool's listing.
// Rows with ASC 0x00 are the generic firmware errors, found by ASCQ alone;
// the others are grouped by ASC with ASCQ values from 0x50 up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "table_order.hpp"

namespace errorlog::status {

// One row of the table, kept an aggregate so that a braced list fills it at compile time in member
// order: first byte, second byte, text. Reordering the members would change the meaning of every
// row below. A byte literal above 0xFF does not compile, since braces refuse a narrowing
// conversion.
struct SenseRow {
  // Zero marks a row that applies under any ASC. A code carrying ASC 0x85 and ASCQ 0x1A is looked
  // up as 0x001A and so gets "out of memory".
  std::uint8_t asc;
  // Not unique by itself from 0x50 up: 0x51 occurs under 0x81, 0x84, 0x85 and others, each time
  // with a different meaning, so those rows need the ASC beside it.
  std::uint8_t ascq;
  // Points to a string literal, which lives as long as the program and is never freed. The index
  // copies the pointer, not the characters, and describeCode returns that same pointer, so callers
  // must not write through it. Texts may repeat between rows: "out of memory" stands under both
  // 0x001A and 0x8F53.
  const char *text;

  // Both bytes are promoted to int before the shift, so no bit of the ASC is lost, and the largest
  // result, 0xFFFF, still fits the 16 bits it is cast back to. For ASC 0x84 and ASCQ 0x5E the key
  // is 0x845E, "invalid RAID level". It must equal the row part that lookupKey takes from a code:
  // 0x4F845EFF shifted right by 8 and cut to 16 bits is 0x845E too.
  constexpr std::uint16_t key() const { return static_cast<std::uint16_t>(asc << 8 | ascq); }
};

// Sorted strictly ascending by the key ASC * 256 + ASCQ.
inline constexpr SenseRow kSenseRows[] = {
    {0x00, 0x00, "success"},
    {0x00, 0x01, "unrecognized SCSI command Opcode"},
    {0x00, 0x02, "unrecognized command signature"},
    {0x00, 0x03, "unrecognized MIC Opcode"},
    {0x00, 0x04, "invalid config lock in CDB"},
    {0x00, 0x05, "invalid unique command id in CDB"},
    {0x00, 0x06, "invalid login session id in CDB"},
    {0x00, 0x07, "invalid data transfer length in CDB"},
    {0x00, 0x08, "invalid data transfer offset in CDB"},
    {0x00, 0x09, "invalid in CDB at offset"},
    {0x00, 0x0A, "invalid device id in CDB"},
    {0x00, 0x0B, "invalid device count in CDB"},
    {0x00, 0x0C, "invalid disk array id in CDB"},
    {0x00, 0x0D, "invalid physical drive id in CDB"},
    {0x00, 0x0E, "invalid logical drive id in CDB"},
    {0x00, 0x0F, "invalid hot spare id in CDB"},
    {0x00, 0x10, "invalid sequence number in CDB"},
    {0x00, 0x11, "invalid page code in CDB"},
    {0x00, 0x12, "invalid total data size of data buffer"},
    {0x00, 0x13, "invalid data buffer size"},
    {0x00, 0x14, "invalid data at offset"},
    {0x00, 0x15, "invalid array id in data buffer"},
    {0x00, 0x16, "invalid physical drive id in data buffer"},
    {0x00, 0x17, "invalid logical drive id in data buffer"},
    {0x00, 0x18, "invalid hot spare id in data buffer"},
    {0x00, 0x19, "not authorized"},
    {0x00, 0x1A, "out of memory"},
    {0x00, 0x1B, "internal error"},
    {0x00, 0x1C, "incorrect usage of unique command id or config lock"},
    {0x00, 0x1D, "invalid config lock"},
    {0x00, 0x1E, "invalid unique command id"},
    {0x00, 0x1F, "invalid data"},
    {0x00, 0x20, "failed to access the MDD"},
    {0x00, 0x21, "invalid command"},
    {0x00, 0x22, "another migration operation is going on on the disk array"},
    {0x00, 0x23, "the physical drive is unconfigured"},
    {0x00, 0x24, "the configuration update is blocked"},
    {0x00, 0x25, "invalid physical drive sequence number in disk array"},
    {0x81, 0x51, "config lock is in use"},
    {0x81, 0x52, "out of unique command id"},
    {0x81, 0x53, "failed to change the timeout for config lock or unique command id"},
    {0x84, 0x50, "can not add any more array"},
    {0x84, 0x51, "can not add any more logical drive to the array"},
    {0x84, 0x52, "can not add any more associated arrays"},
    {0x84, 0x53, "failed to update the MDD of the array"},
    {0x84, 0x54, "invalid array attribute"},
    {0x84, 0x55, "invalid operation to the spare"},
    {0x84, 0x56, "invalid associated array id"},
    {0x84, 0x57, "missing drives not found"},
    {0x84, 0x58, "the array is incomplete"},
    {0x84, 0x59, "invalid array physical drive count"},
    {0x84, 0x5A, "invalid array flags"},
    {0x84, 0x5B, "invalid physical drive size"},
    {0x84, 0x5C, "invalid physical drive count in a logical drive"},
    {0x84, 0x5D, "invalid axle count in a logical drive"},
    {0x84, 0x5E, "invalid RAID level"},
    {0x84, 0x5F, "invalid stripe size"},
    {0x84, 0x60, "invalid logical drive flags"},
    {0x84, 0x61, "invalid logical drive attribute"},
    {0x84, 0x62, "invalid physical drive count in an axle"},
    {0x84, 0x63, "invalid axle number in a logical drive"},
    {0x84, 0x64, "invalid physical drive id in a logical drive"},
    {0x84, 0x65, "invalid physical drive size in a logical drive"},
    {0x84, 0x66, "invalid physical drive start block address in a logical drive"},
    {0x85, 0x51, "media patrol is not active"},
    {0x85, 0x52, "media patrol is already running"},
    {0x85, 0x53, "the specified logical drive has pending IO"},
    {0x85, 0x54, "rebuild or migration is running"},
    {0x85, 0x55, "water mark update failed"},
    {0x85, 0x56, "the specified logical drive is offline"},
    {0x85, 0x57, "initialization is running on the specified logical drive"},
    {0x85, 0x58, "another media patrol command is pending"},
    {0x85, 0x59, "media patrol paused, resume required"},
    {0x85, 0x71, "media patrol is not enabled on the controller"},
    {0x85, 0x72, "media patrol is not enabled on the disk array"},
    {0x86, 0x51, "initialization is not active"},
    {0x86, 0x52, "initialization is already running"},
    {0x86, 0x53, "the specified logical drive has pending IO"},
    {0x86, 0x54, "rebuild or migration is running"},
    {0x86, 0x55, "water mark update failed"},
    {0x86, 0x56, "the specified logical drive is offline"},
    {0x86, 0x57, "initialization is already running"},
    {0x86, 0x58, "another initialization command is pending"},
    {0x86, 0x59, "initialization paused, resume required"},
    {0x88, 0x51, "rebuild is not active"},
    {0x88, 0x52, "rebuild is already running"},
    {0x88, 0x53, "the specified logical drive has pending IO"},
    {0x88, 0x54, "migration is running"},
    {0x88, 0x55, "water mark update failed"},
    {0x88, 0x56, "the specified logical drive is offline"},
    {0x88, 0x57, "initialization is running on the specified logical drive"},
    {0x88, 0x58, "another rebuild command is pending"},
    {0x88, 0x59, "rebuild paused, resume required"},
    {0x88, 0x71, "spare drive is not available"},
    {0x88, 0x72, "no logical drive in array"},
    {0x88, 0x73, "no redundant logical drive on the array"},
    {0x88, 0x74, "all the logical drive on the array are either online or offline"},
    {0x88, 0x75, "the specified physical drive is not present"},
    {0x88, 0x76, "invalid physical drive sequence number in the array, or the physical drive is healthy"},
    {0x88, 0x77, "the physical drive in the disk array is already in rebuilding"},
    {0x88, 0x78, "rebuild has been stopped by the user"},
    {0x88, 0x79, "invalid new physical drive id"},
    {0x88, 0x7A, "PDM is not enabled on the disk array"},
    {0x88, 0x7B, "physical drive is in PFA condition"},
    {0x89, 0x51, "synchronization is not active"},
    {0x89, 0x52, "synchronization is already running"},
    {0x89, 0x53, "the specified logical drive has pending IO"},
    {0x89, 0x54, "rebuild or migration is running"},
    {0x89, 0x55, "water mark update failed"},
    {0x89, 0x56, "the specified logical drive is offline"},
    {0x89, 0x57, "initialization is running on the logical drive"},
    {0x89, 0x58, "another synchronization command is pending"},
    {0x89, 0x59, "synchronization paused, resume required"},
    {0x8B, 0x51, "initiator list is full"},
    {0x8B, 0x52, "invalid initiator index"},
    {0x8B, 0x53, "invalid lun map table"},
    {0x8B, 0x54, "lun map table is empty"},
    {0x8B, 0x55, "initiator list is empty"},
    {0x8B, 0x56, "the lun map already exists"},
    {0x8B, 0x57, "the initiator already exists"},
    {0x8B, 0x58, "the logical drive in the lun map does not exist"},
    {0x8C, 0x51, "redundancy check is not active"},
    {0x8C, 0x52, "redundancy check is already running"},
    {0x8C, 0x53, "the specified logical drive has pending IO"},
    {0x8C, 0x54, "rebuild or migration is running"},
    {0x8C, 0x55, "water mark update failed"},
    {0x8C, 0x56, "the specified logical drive is offline"},
    {0x8C, 0x57, "initialization is running on the specified logical drive or on another logical drive of the same array"},
    {0x8C, 0x58, "another redundancy check command is pending"},
    {0x8C, 0x59, "redundancy check paused, resume required"},
    {0x8C, 0x71, "logical drive has not been synchronized"},
    {0x8C, 0x72, "not a redundant logical drive"},
    {0x8E, 0x51, "invalid flags in CHAP"},
    {0x8E, 0x52, "already a local CHAP present"},
    {0x8E, 0x53, "the speicified CHAP not found"},
    {0x8E, 0x54, "invalid parameter in the CHAP command CDB"},
    {0x8E, 0x55, "ping failed"},
    {0x8F, 0x51, "SEP not present"},
    {0x8F, 0x52, "SEP malfunctioning"},
    {0x8F, 0x53, "out of memory"},
    {0x8F, 0x54, "SEP returned an error"},
    {0x8F, 0x55, "unrecognized enclosure management command"},
    {0x8F, 0x56, "invalid parameter in the enclsoure management command"},
    {0x91, 0x51, "buzzer is disabled"},
};

// Taken from the array itself, so it follows each row added or removed. It is a term of
// kIndexEntryCount and thereby sizes the entry array of the description index.
inline constexpr std::size_t kSenseRowCount = std::size(kSenseRows);

// 38 generic rows and 106 grouped ones. A row dropped by accident leaves the others in order and
// would pass the checks below, so the number is pinned here and has to be changed together with
// the table.
static_assert(kSenseRowCount == 144, "the sense table has 144 rows");
// Strict order rules out duplicate keys as well as misplaced rows. Two equal keys would land in
// the same slot under every multiplier, and findMultiplier would then end with 0. The order also
// keeps key 0x0000 in front, where classTextsAreTheRows expects "success" as kSenseRows[0]. The
// next key after the generic 0x0025 is 0x8151.
static_assert(strictlyAscending(kSenseRows, [](const SenseRow &r) { return r.key(); }),
              "sense keys must be strictly ascending");
// A row written with its two bytes alone would still compile, with a null text. everyRowIsFound
// would not notice, because it compares pointers and null equals null, and describeCode would hand
// that null to its caller.
static_assert(allTextsPresent(kSenseRows), "every sense row needs a text");

// The lookup finds generic errors by ASCQ alone when ASCQ is below 0x50, so
// every such row must sit under ASC 0x00 and every other row at 0x50 or up.
constexpr bool genericRowsAreAscZero() {
  // Runs while compiling, as the static_assert below needs a constant, and stops at the first row
  // that breaks the rule.
  for (const SenseRow &row : kSenseRows) {
    // Comparing the two conditions with != demands that both hold or neither does. {0x00, 0x25}
    // meets both and {0x91, 0x51} neither, so they pass. {0x84, 0x10} would meet only the first:
    // its codes are looked up as 0x0010, so they would get "invalid sequence number in CDB" and
    // never reach the row. {0x00, 0x50} would meet only the second, and would be found under ASC
    // 0x00 alone instead of under any ASC.
    if ((row.ascq < 0x50) != (row.asc == 0x00)) return false;
  }
  return true;
}
// This is what allows lookupKey to drop the ASC below 0x50 without losing a row. The same limit is
// written out in lookupKey and in everyRowIsFound, so moving it means changing all three places
// together.
static_assert(genericRowsAreAscZero(), "ASCQ below 0x50 belongs to ASC 0x00 alone");

}  // namespace errorlog::status
