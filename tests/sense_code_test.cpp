// Sense-derived codes: folding status and sense data, the field accessors
// and the fields text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "errorlog.h"

namespace {

// Fixed-format sense data of the given length whose sense key byte, ASC and
// ASCQ carry the given values (where the length reaches them); every other
// byte is 0xEE, so a read of the wrong byte shows.
std::vector<std::uint8_t> senseData(std::size_t length, std::uint8_t byte2, std::uint8_t asc,
                                    std::uint8_t ascq) {
  std::vector<std::uint8_t> data(length, 0xEE);
  if (length > 2) data[2] = byte2;
  if (length > 12) data[12] = asc;
  if (length > 13) data[13] = ascq;
  return data;
}

struct FormCase {
  std::uint8_t status;
  std::size_t length;
  std::uint8_t byte2, asc, ascq;
  StatusCode expected;
};

constexpr FormCase kFormCases[] = {
    {0x00, 18, 0x05, 0x88, 0x52, 0},  // status 0 is success, whatever the sense says
    {0x00, 0, 0, 0, 0, 0},
    {0x02, 0, 0x05, 0x88, 0x52, 0x40000002},
    {0x02, 1, 0x05, 0x88, 0x52, 0x40000002},
    {0x02, 2, 0x05, 0x88, 0x52, 0x40000002},
    {0x02, 3, 0x05, 0x88, 0x52, 0x45000002},  // sense key only
    {0x02, 13, 0x05, 0x88, 0x52, 0x45000002},
    {0x02, 14, 0x05, 0x88, 0x52, 0x45885202},  // every field
    {0x02, 18, 0x05, 0x88, 0x52, 0x45885202},
    {0x02, 252, 0x05, 0x88, 0x52, 0x45885202},
    {0x02, 14, 0x15, 0x88, 0x52, 0x45885202},  // upper nibble of byte 2 dropped
    {0x02, 14, 0xFF, 0xFF, 0xFF, 0x4FFFFF02},
    {0xFF, 14, 0x00, 0x00, 0x00, 0x400000FF},
    {0x01, 14, 0x0F, 0x00, 0x01, 0x4F000101},
};

TEST(FormKELMErrorCode, FoldsStatusAndSenseFields) {
  for (const auto &c : kFormCases) {
    SCOPED_TRACE(testing::Message() << "status " << int{c.status} << " length " << c.length);
    // The data is exactly as long as the call is told, so a read past the
    // end is an out-of-bounds read for the sanitizers to catch.
    std::vector<std::uint8_t> data = senseData(c.length, c.byte2, c.asc, c.ascq);
    EXPECT_EQ(formKELMErrorCode(c.status, data.empty() ? nullptr : data.data(),
                                static_cast<std::uint32_t>(c.length)),
              c.expected);
  }
}

TEST(FormKELMErrorCode, OnlyBytes2And12And13Count) {
  std::vector<std::uint8_t> data(18);
  for (std::size_t other = 0; other < data.size(); ++other) {
    if (other == 2 || other == 12 || other == 13) continue;
    std::fill(data.begin(), data.end(), 0);
    data[other] = 0xFF;
    EXPECT_EQ(formKELMErrorCode(2, data.data(), 18), 0x40000002u) << "byte " << other;
  }
}

TEST(FormKELMErrorCode, NullSenseIsNoSenseData) {
  for (std::uint32_t length : {0u, 1u, 2u, 3u, 14u, 18u, 0xFFFFFFFFu}) {
    EXPECT_EQ(formKELMErrorCode(2, nullptr, length), 0x40000002u) << "length " << length;
  }
  EXPECT_EQ(formKELMErrorCode(0, nullptr, 18), 0u);
}

TEST(KELMErrorFields, AccessorsExtractBitsOfAnyCode) {
  struct Case {
    StatusCode code;
    std::uint8_t status, ascq, asc, senseKey;
  };
  constexpr Case kCases[] = {
      {0x45885202, 0x02, 0x52, 0x88, 0x5},
      {0x4F000000, 0x00, 0x00, 0x00, 0xF},
      {0xFFFFFFFF, 0xFF, 0xFF, 0xFF, 0xF},
      {0x00000000, 0x00, 0x00, 0x00, 0x0},
      {0x12345678, 0x78, 0x56, 0x34, 0x2},  // not sense-derived: bits all the same
      {0xB0000000, 0x00, 0x00, 0x00, 0x0},  // bits 28-31 never reach the sense key
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
    EXPECT_EQ(getKELMErrorStatus(c.code), c.status);
    EXPECT_EQ(getKELMErrorAscq(c.code), c.ascq);
    EXPECT_EQ(getKELMErrorAsc(c.code), c.asc);
    EXPECT_EQ(getKELMErrorSenseKey(c.code), c.senseKey);
  }
}

TEST(KELMErrorFields, RangeTestIsTheTopFourBits) {
  struct Case {
    StatusCode code;
    std::uint8_t expected;
  };
  constexpr Case kCases[] = {
      {0x40000000, 1}, {0x4FFFFFFF, 1}, {0x45885202, 1}, {0x3FFFFFFF, 0},
      {0x50000000, 0}, {0x7FFFFFFF, 0}, {0xC0000000, 0}, {0x0, 0},
  };
  for (const auto &c : kCases) EXPECT_EQ(isKELMErrorCode(c.code), c.expected) << std::hex << c.code;
}

// A buffer with room to spare, filled with a sentinel, to see exactly what
// the call wrote.
struct Canvas {
  char bytes[80];
  Canvas() { std::memset(bytes, 'Z', sizeof bytes); }
  bool untouchedFrom(std::size_t from) const {
    for (std::size_t i = from; i < sizeof bytes; ++i) {
      if (bytes[i] != 'Z') return false;
    }
    return true;
  }
};

TEST(KELMErrorDescription, WritesTheFieldsText) {
  struct Case {
    StatusCode code;
    const char *text;
  };
  constexpr Case kCases[] = {
      {0x45885202, "completion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52"},
      {0x7FFFFFFF, "completion status: 0xFF sense key: 0xF asc: 0xFF ascq: 0xFF"},
      {0xC0000000, "completion status: 0x00 sense key: 0x0 asc: 0x00 ascq: 0x00"},
      {0x4ABCDE0F, "completion status: 0x0F sense key: 0xA asc: 0xBC ascq: 0xDE"},
  };
  for (const auto &c : kCases) {
    for (std::uint32_t length : {60u, 61u, 80u}) {
      SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code << " length " << std::dec << length);
      Canvas canvas;
      ASSERT_EQ(getKELMErrorDescription(c.code, canvas.bytes, length), ERRORLOG_OK);
      EXPECT_STREQ(canvas.bytes, c.text);
      EXPECT_TRUE(canvas.untouchedFrom(ERRORLOG_KELM_DESCRIPTION_LENGTH));
    }
  }
}

TEST(KELMErrorDescription, FailuresLeaveTheBufferAlone) {
  struct Case {
    StatusCode code;
    bool nullBuffer;
    std::uint32_t length;
    StatusCode expected;
  };
  constexpr Case kCases[] = {
      {0x80000000, false, 60, ERRORLOG_INVALID_PARAMETER},  // bit 30 clear
      {0x00000000, false, 60, ERRORLOG_INVALID_PARAMETER},
      {0x3FFFFFFF, false, 80, ERRORLOG_INVALID_PARAMETER},
      {0x45885202, true, 60, ERRORLOG_INVALID_PARAMETER},
      {0x45885202, true, 10, ERRORLOG_INVALID_PARAMETER},  // null buffer is checked first
      {0x80000000, false, 10, ERRORLOG_INVALID_PARAMETER},  // and bit 30 before the size
      {0x45885202, false, 59, ERRORLOG_BUFFER_TOO_SMALL},
      {0x45885202, false, 0, ERRORLOG_BUFFER_TOO_SMALL},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code << " length " << std::dec << c.length);
    Canvas canvas;
    EXPECT_EQ(getKELMErrorDescription(c.code, c.nullBuffer ? nullptr : canvas.bytes, c.length), c.expected);
    EXPECT_TRUE(canvas.untouchedFrom(0));
  }
}

// The fields text filled digit by digit agrees with the printf conversion
// it stands for, over codes with every digit in every position.
TEST(KELMErrorDescription, AgreesWithPrintf) {
  std::mt19937 random(42);
  for (int i = 0; i < 100000; ++i) {
    const StatusCode code = random() | ERRORLOG_KELM_BASE;
    char expected[64];
    std::snprintf(expected, sizeof expected, "completion status: 0x%02X sense key: 0x%01X asc: 0x%02X ascq: 0x%02X",
                  code & 0xFF, (code >> 24) & 0xF, (code >> 16) & 0xFF, (code >> 8) & 0xFF);
    char actual[ERRORLOG_KELM_DESCRIPTION_LENGTH];
    ASSERT_EQ(getKELMErrorDescription(code, actual, sizeof actual), ERRORLOG_OK);
    ASSERT_STREQ(actual, expected) << std::hex << code;
  }
}

// The example that runs through the whole family: status 0x02 with sense
// key 5, ASC 0x88 and ASCQ 0x52.
TEST(SenseDerivedCode, TypicalEventRoundTrip) {
  const std::uint8_t sense[18] = {0x70, 0x00, 0x05, 0, 0, 0, 0, 0x0a, 0, 0, 0, 0, 0x88, 0x52, 0, 0, 0, 0};
  const StatusCode code = formKELMErrorCode(0x02, sense, sizeof sense);
  EXPECT_EQ(code, 0x45885202u);
  EXPECT_EQ(isKELMErrorCode(code), 1);
  EXPECT_STREQ(getErrorDescription(code), "rebuild is already running");
}

}  // namespace
