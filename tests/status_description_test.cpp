// Status descriptions: every row of both tables, the range rules and the
// cases where the sense table and the status table meet.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "errorlog.h"
#include "status/sense_table.hpp"
#include "status/status_table.hpp"

namespace {

using errorlog::status::kSenseRows;
using errorlog::status::kStatusRows;

StatusCode senseCode(std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq, std::uint8_t status) {
  return ERRORLOG_KELM_BASE | std::uint32_t{senseKey} << 24 | std::uint32_t{asc} << 16 |
         std::uint32_t{ascq} << 8 | status;
}

// The text a sense-derived code gets, by the rules and a linear scan of
// the firmware error table: the reference for the lookup.
const char *linearSenseText(StatusCode code) {
  const std::uint8_t ascq = getKELMErrorAscq(code);
  const std::uint8_t asc = ascq < 0x50 ? 0 : getKELMErrorAsc(code);
  for (const auto &row : kSenseRows) {
    if (row.asc == asc && row.ascq == ascq) return row.text;
  }
  return "f/w returns an error code";
}

TEST(StatusDescription, EveryStatusRowIsFoundByItsCode) {
  for (const auto &row : kStatusRows) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << row.code);
    // 0x40000000 is itself sense-derived, with ASCQ 0x00: "success" wins.
    const char *expected = row.code == ERRORLOG_KELM_BASE ? "success" : row.text;
    EXPECT_STREQ(getErrorDescription(row.code), expected);
  }
}

TEST(StatusDescription, EverySenseRowIsFoundWhateverKeyAndStatus) {
  for (const auto &row : kSenseRows) {
    SCOPED_TRACE(testing::Message() << "asc 0x" << std::hex << int{row.asc} << " ascq 0x" << int{row.ascq});
    EXPECT_STREQ(getErrorDescription(senseCode(5, row.asc, row.ascq, 0x02)), row.text);
    EXPECT_STREQ(getErrorDescription(senseCode(15, row.asc, row.ascq, 0xFF)), row.text);
    EXPECT_STREQ(getErrorDescription(senseCode(0, row.asc, row.ascq, 0x00)), row.text);
  }
}

TEST(StatusDescription, GenericFirmwareErrorsIgnoreTheAsc) {
  for (const auto &row : kSenseRows) {
    if (row.ascq >= 0x50) continue;
    for (unsigned asc : {0x01u, 0x81u, 0x88u, 0xFFu}) {
      SCOPED_TRACE(testing::Message() << "asc 0x" << std::hex << asc << " ascq 0x" << int{row.ascq});
      EXPECT_STREQ(getErrorDescription(senseCode(2, static_cast<std::uint8_t>(asc), row.ascq, 2)), row.text);
    }
  }
}

struct DescriptionCase {
  StatusCode code;
  const char *text;
};

constexpr DescriptionCase kDescriptionCases[] = {
    {0x0, "no error"},
    {0x1, "unknown error"},
    {0x2, "unknown error"},
    {0x112, "unknown error"},  // a gap inside a range
    {0x4030, "logical drive not found"},
    {0x1103, "request is pending"},
    {0x80000000, "request is pending"},
    {0x80000001, "request is pending"},
    {0xFFFFFFFF, "request is pending"},
    {0xC0000000, "request is pending"},  // bit 31 wins over the sense marker
    {0x40000000, "success"},
    {0x40000001, "success"},
    {0x40003000, "f/w returns an error code"},  // ASCQ 0x30: no generic row
    {0x45004F02, "f/w returns an error code"},  // ASCQ 0x4F: no generic row
    {0x45123402, "f/w returns an error code"},
    {0x45FF5102, "f/w returns an error code"},  // no row for ASC 0xFF
    {0x45810D02, "invalid physical drive id in CDB"},
    {0x45885202, "rebuild is already running"},
    {0x4F885200, "rebuild is already running"},
    {0x45845002, "can not add any more array"},  // ASCQ exactly 0x50 takes the ASC
    {0x4591FF02, "f/w returns an error code"},   // past the last row of an ASC
    {0x4A915102, "buzzer is disabled"},          // the last sense row
    {0x4F00FF00, "f/w returns an error code"},
    {0x50000000, "unknown error"},
    {0x7FFFFFFF, "unknown error"},
    {0x3FFFFFFF, "unknown error"},
    {0x100000, "CIM exception"},
    {0x100001, "unknown error"},
    {0x40012, "the schedule is invalid"},
    {0x115, "unknown error"},  // just past a range
    {0xFF, "unknown error"},   // just before one
};

TEST(StatusDescription, RangeRules) {
  for (const auto &c : kDescriptionCases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
    EXPECT_STREQ(getErrorDescription(c.code), c.text);
  }
}

// The same pointer comes back for the same code: descriptions are the
// table's own constant texts, never a copy.
TEST(StatusDescription, TextsAreTheTablesOwn) {
  EXPECT_EQ(getErrorDescription(0x4030), getErrorDescription(0x4030));
  EXPECT_EQ(getErrorDescription(0x80000000), getErrorDescription(0xFFFFFFFF));
  EXPECT_EQ(getErrorDescription(2), getErrorDescription(1));
}

// Every code that is neither in the table nor sense-derived nor pending is
// "unknown error", across the whole span where the table's codes live.
TEST(StatusDescription, UnassignedCodesAreUnknown) {
  std::size_t row = 0;
  for (std::uint32_t code = 0; code <= 0x100001; ++code) {
    while (row < std::size(kStatusRows) && kStatusRows[row].code < code) ++row;
    const bool known = row < std::size(kStatusRows) && kStatusRows[row].code == code;
    const std::string text = getErrorDescription(code);
    if (text != (known ? kStatusRows[row].text : "unknown error")) {
      FAIL() << "code 0x" << std::hex << code << " gives \"" << text << "\"";
    }
  }
}

// Every ASC and ASCQ pair, each under a random sense key and completion
// status, against the linear scan.
TEST(StatusDescription, EveryAscAndAscqPairFollowsTheRules) {
  std::mt19937 random(20261223);
  for (std::uint32_t pair = 0; pair <= 0xFFFF; ++pair) {
    const StatusCode code = ERRORLOG_KELM_BASE | (random() & 0x0F0000FFu) | pair << 8;
    const std::string text = getErrorDescription(code);
    if (text != linearSenseText(code)) FAIL() << "code 0x" << std::hex << code << " gives \"" << text << "\"";
  }
}

// Random codes of every area against the rules, with a linear scan of the
// tables as the reference for the lookup.
TEST(StatusDescription, RandomCodesFollowTheRules) {
  std::mt19937 random(20261222);
  for (int i = 0; i < 200000; ++i) {
    const StatusCode code = random();
    const std::string text = getErrorDescription(code);
    if (code & 0x80000000u) {
      ASSERT_EQ(text, "request is pending") << std::hex << code;
    } else if (isKELMErrorCode(code)) {
      ASSERT_EQ(text, linearSenseText(code)) << std::hex << code;
    } else if (code >= 0x100001) {
      ASSERT_EQ(text, "unknown error") << std::hex << code;
    }
  }
}

}  // namespace
