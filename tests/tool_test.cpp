// The errorlog tool, run as a program: its commands, their output formats
// and their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/tool.hpp"

namespace {

using errorlog::test::ProcessResult;
using errorlog::test::readFile;
using errorlog::test::tool;

const std::string kTypicalEvent =
    "0x45885202\trebuild is already running\tcompletion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52\n";

struct OutputCase {
  const char *name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
};

// Test names say which case it is; the default printer would dump bytes.
void PrintTo(const OutputCase &c, std::ostream *os) { *os << c.name; }

class ToolOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(ToolOutput, PrintsExactly) {
  const OutputCase &c = GetParam();
  const ProcessResult result = tool(c.args, c.input);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ToolOutput,
    testing::Values(
        OutputCase{"DescribeHexAndDecimal", {"describe", "0x4030", "16432", "0X4030"}, "",
                   "0x4030\tlogical drive not found\n0x4030\tlogical drive not found\n"
                   "0x4030\tlogical drive not found\n"},
        OutputCase{"DescribeSenseDerived", {"describe", "0x45885202"}, "", kTypicalEvent},
        OutputCase{"DescribeLimits", {"describe", "0", "0xffffffff", "4294967295"}, "",
                   "0x0\tno error\n0xffffffff\trequest is pending\n0xffffffff\trequest is pending\n"},
        OutputCase{"DescribeLooseBitThirtyIsNotSenseDerived", {"describe", "0x7fffffff"}, "",
                   "0x7fffffff\tunknown error\n"},
        OutputCase{"DescribeFromStandardInput", {"describe"}, "0x4030\n  1026\t0x45885202\n",
                   "0x4030\tlogical drive not found\n0x402\tinvalid parameter\n" + kTypicalEvent},
        OutputCase{"DescribeEmptyInput", {"describe"}, "", ""},
        OutputCase{"SenseAsWords", {"sense", "0x02", "70 00 05 00 00 00 00 0a 00 00 00 00 88 52"}, "",
                   kTypicalEvent},
        OutputCase{"SenseAsSeparateArguments",
                   {"sense", "2", "70", "00", "05", "00", "00", "00", "00", "0a", "00", "00", "00", "00", "88",
                    "52"},
                   "", kTypicalEvent},
        OutputCase{"SenseAsOneRun", {"sense", "2", "7000050000000000000000008852"}, "", kTypicalEvent},
        OutputCase{"SenseAsPrefixedBytes", {"sense", "2", "0x70 0 0x5 0 0 0 0 0xa 0 0 0 0 0x88 0x52"}, "",
                   kTypicalEvent},
        OutputCase{"SenseKeyOnly", {"sense", "2", "70 00 15"}, "",
                   "0x45000002\tsuccess\tcompletion status: 0x02 sense key: 0x5 asc: 0x00 ascq: 0x00\n"},
        OutputCase{"SenseWithoutData", {"sense", "2"}, "",
                   "0x40000002\tsuccess\tcompletion status: 0x02 sense key: 0x0 asc: 0x00 ascq: 0x00\n"},
        OutputCase{"SenseStatusZeroIsSuccess", {"sense", "0", "70 00 05 00 00 00 00 0a 00 00 00 00 88 52"}, "",
                   "0x0\tno error\n"},
        OutputCase{"DescribeJson", {"describe", "--json", "0x4030", "0x45885202"}, "",
                   "{\"code\":16432,\"hex\":\"0x4030\",\"description\":\"logical drive not found\"}\n"
                   "{\"code\":1166561794,\"hex\":\"0x45885202\",\"description\":\"rebuild is already running\","
                   "\"status\":2,\"senseKey\":5,\"asc\":136,\"ascq\":82,"
                   "\"fields\":\"completion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52\"}\n"},
        OutputCase{"SenseJsonAfterOperands", {"sense", "0x02", "70 00 05 00 00 00 00 0a 00 00 00 00 88 52", "--json"},
                   "",
                   "{\"code\":1166561794,\"hex\":\"0x45885202\",\"description\":\"rebuild is already running\","
                   "\"status\":2,\"senseKey\":5,\"asc\":136,\"ascq\":82,"
                   "\"fields\":\"completion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52\"}\n"},
        OutputCase{"DoubleDashEndsOptions", {"describe", "--", "1"}, "", "0x1\tunknown error\n"}),
    [](const testing::TestParamInfo<OutputCase> &info) { return std::string(info.param.name); });

// The listings are compared whole against transcriptions kept beside the
// tests, so a changed text, a lost row or a reordering shows as a diff.
TEST(ToolCodes, ListsTheStatusTable) {
  const ProcessResult result = tool({"codes"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, readFile(ERRORLOG_TEST_DATA "/status_table.tsv"));
}

TEST(ToolCodes, ListsTheSenseTable) {
  const ProcessResult result = tool({"codes", "--sense"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, readFile(ERRORLOG_TEST_DATA "/sense_table.tsv"));
}

TEST(ToolCodes, JsonHasOneObjectPerRow) {
  const ProcessResult status = tool({"codes", "--json"});
  const ProcessResult sense = tool({"codes", "--sense", "--json"});
  ASSERT_EQ(status.exitCode, 0);
  ASSERT_EQ(sense.exitCode, 0);
  EXPECT_EQ(std::count(status.out.begin(), status.out.end(), '\n'), 140);
  EXPECT_EQ(std::count(sense.out.begin(), sense.out.end(), '\n'), 144);
  EXPECT_EQ(status.out.substr(0, status.out.find('\n')),
            "{\"code\":0,\"hex\":\"0x0\",\"description\":\"no error\"}");
  EXPECT_EQ(sense.out.substr(sense.out.rfind('{')),
            "{\"asc\":145,\"ascq\":81,\"description\":\"buzzer is disabled\"}\n");
}

struct UsageErrorCase {
  const char *name;
  std::vector<std::string> args;
  std::string out;  // what still reached standard output
  std::string err;  // the start of the one-line message
};

void PrintTo(const UsageErrorCase &c, std::ostream *os) { *os << c.name; }

class ToolUsageError : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(ToolUsageError, ExitsTwoWithOneLine) {
  const UsageErrorCase &c = GetParam();
  const ProcessResult result = tool(c.args);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ToolUsageError,
    testing::Values(
        UsageErrorCase{"NotANumber", {"describe", "zz"}, "", "errorlog: not a status code: 'zz'"},
        UsageErrorCase{"AboveThirtyTwoBits", {"describe", "4294967296"}, "", "errorlog: status code above 0xffffffff"},
        UsageErrorCase{"HexAboveThirtyTwoBits", {"describe", "0x100000000"}, "", "errorlog: status code above 0xffffffff"},
        UsageErrorCase{"LongRunOfDigits", {"describe", "99999999999999999999999999"}, "", "errorlog: status code above"},
        UsageErrorCase{"BarePrefix", {"describe", "0x"}, "", "errorlog: not a status code: '0x'"},
        UsageErrorCase{"NegativeIsAnOption", {"describe", "-1"}, "", "errorlog: unknown option: '-1'"},
        UsageErrorCase{"BadCodeAmongGoodOnes", {"describe", "1", "x1", "0"}, "0x1\tunknown error\n0x0\tno error\n",
                       "errorlog: not a status code: 'x1'"},
        UsageErrorCase{"OddHexDigits", {"sense", "2", "700"}, "", "errorlog: odd number of hex digits: '700'"},
        UsageErrorCase{"ByteAboveFF", {"sense", "2", "0x100"}, "", "errorlog: byte above 0xff: '0x100'"},
        UsageErrorCase{"NotHex", {"sense", "2", "70 0g"}, "", "errorlog: not a hex byte: '0g'"},
        UsageErrorCase{"StatusAboveFF", {"sense", "0x100"}, "", "errorlog: completion status above 0xff"},
        UsageErrorCase{"MissingStatus", {"sense"}, "", "errorlog: sense: missing STATUS"},
        UsageErrorCase{"UnknownCommand", {"frobnicate"}, "", "errorlog: unknown command: 'frobnicate'"},
        UsageErrorCase{"UnknownToolOption", {"--frobnicate"}, "", "errorlog: unknown option: '--frobnicate'"},
        UsageErrorCase{"UnknownCommandOption", {"codes", "--verbose"}, "", "errorlog: unknown option: '--verbose'"},
        UsageErrorCase{"FlagWithValue", {"codes", "--json=yes"}, "", "errorlog: option takes no value"},
        UsageErrorCase{"CodesTakesNoOperand", {"codes", "1"}, "", "errorlog: codes: unexpected argument '1'"}),
    [](const testing::TestParamInfo<UsageErrorCase> &info) { return std::string(info.param.name); });

TEST(ToolUsageError, BadWordOnStandardInputIsReportedAndSkipped) {
  const ProcessResult result = tool({"describe"}, "1 nope 0\n");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "0x1\tunknown error\n0x0\tno error\n");
  EXPECT_EQ(result.err, "errorlog: not a status code: 'nope'\n");
}

TEST(ToolUsageError, NoCommandShowsUsageOnStandardError) {
  const ProcessResult result = tool({});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("usage: errorlog"), std::string::npos);
}

TEST(ToolHelp, ForTheToolAndEachCommand) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--help"}, {"describe", "--help"}, {"sense", "--help"}, {"codes", "--help"}, {"log", "--help"},
           {"sense", "2", "-h"}}) {
    const ProcessResult result = tool(args);
    EXPECT_EQ(result.exitCode, 0) << args[0];
    EXPECT_EQ(result.out.rfind("usage: errorlog", 0), 0u) << args[0];
    EXPECT_EQ(result.err, "");
  }
}

TEST(ToolHelp, Version) {
  const ProcessResult result = tool({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "errorlog " ERRORLOG_VERSION_STRING "\n");
}

}  // namespace
