// The C++ face: status codes as std::error_code. Built as C++17, the
// oldest standard the header promises.
#include <gtest/gtest.h>

#include <system_error>

#include "errorlog.hpp"

namespace {

TEST(ErrorCategory, MessagesAreTheDescriptions) {
  for (StatusCode code : {0x0u, 0x4030u, 0x45885202u, 0x112u, 0x80000000u, 0xFFFFFFFFu}) {
    const std::error_code error = errorlog::make_error_code(code);
    EXPECT_EQ(error.message(), getErrorDescription(code)) << std::hex << code;
    EXPECT_EQ(errorlog::status_of(error), code);
    EXPECT_STREQ(error.category().name(), "errorlog");
  }
}

TEST(ErrorCategory, SuccessIsNoError) {
  EXPECT_FALSE(errorlog::make_error_code(ERRORLOG_OK));
  EXPECT_TRUE(errorlog::make_error_code(ERRORLOG_INVALID_PARAMETER));
}

TEST(ErrorCategory, CodesCompareWithinTheCategoryOnly) {
  EXPECT_EQ(errorlog::make_error_code(1026), errorlog::make_error_code(1026));
  EXPECT_NE(errorlog::make_error_code(2), std::error_code(2, std::generic_category()));
}

}  // namespace
