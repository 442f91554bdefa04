// The errorlog tool, run as a program: its commands, their output formats
// and their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/json_field.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using errorlog::test::field;
using errorlog::test::ProcessResult;
using errorlog::test::readFile;
using errorlog::test::StandardInput;
using errorlog::test::TempDir;
using errorlog::test::tool;

// One tab-separated line of describe's text output, shared by the describe and sense cases so that
// both must agree on it. The code packs its fields by byte: in 0x45885202 the low byte 02 is the
// completion status, 52 the ascq, 88 the asc, and the 5 in the top byte is the sense key.
const std::string kTypicalEvent =
    "0x45885202\trebuild is already running\tcompletion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52\n";

// A run that must succeed. Exit status 0 and an empty standard error are not fields here because
// the test demands them of every row, so a command that is expected to complain belongs in
// ErrorCase instead.
struct OutputCase {
  const char *name;
  std::vector<std::string> args;
  // What the tool reads on standard input. Rows that pass codes or bytes as arguments leave it
  // empty.
  std::string input;
  // The whole of standard output, compared byte for byte, so tabs and the final newline count.
  std::string out;
};

// Test names say which case it is; the default printer would dump bytes.
void PrintTo(const OutputCase &c, std::ostream *os) { *os << c.name; }

// Carries only the row. Each row is one separate run of the tool, so rows share no state and may
// stand in any order.
class ToolOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(ToolOutput, PrintsExactly) {
  const OutputCase &c = GetParam();
  const ProcessResult result = tool(c.args, c.input);
  // The tool's own error text is attached, so a failed run explains itself in the test report.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, c.out);
  // Checked even when the output is right, so a stray warning on a successful run also fails the
  // row.
  EXPECT_EQ(result.err, "");
}

// The sense rows feed one event in several spellings. In the fixed layout the key is byte 2, the
// asc byte 12 and the ascq byte 13, so 70 00 05 ... 88 52 with status 2 gives 0x45885202.
// SenseAsOneRun has 00 instead of 0a in byte 7 and must still decode alike. Status 0 yields 0x0
// whatever the sense bytes say. 0x7fffffff has bit 30 set, as 0x45885202 has, yet must not be
// split into fields. The name of each row becomes part of the test name, so it must be unique and
// hold only letters, digits and underscores.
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
                   "\"fields\":\"completion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52\","
                   "\"format\":\"fixed\",\"senseKeyName\":\"ILLEGAL REQUEST\"}\n"},
        OutputCase{"DoubleDashEndsOptions", {"describe", "--", "1"}, "", "0x1\tunknown error\n"}),
    [](const testing::TestParamInfo<OutputCase> &info) { return std::string(info.param.name); });

// The listings are compared whole against transcriptions kept beside the
// tests, so a changed text, a lost row or a reordering shows as a diff.
TEST(ToolCodes, ListsTheStatusTable) {
  const ProcessResult result = tool({"codes"});
  EXPECT_EQ(result.exitCode, 0);
  // ERRORLOG_TEST_DATA is a string literal set by the build and joined to the file name at compile
  // time. A deliberate change to the status table needs the same change in the transcription.
  EXPECT_EQ(result.out, readFile(ERRORLOG_TEST_DATA "/status_table.tsv"));
}

TEST(ToolCodes, ListsTheSenseTable) {
  const ProcessResult result = tool({"codes", "--sense"});
  EXPECT_EQ(result.exitCode, 0);
  // The sense table has a transcription of its own, since --sense replaces the status listing
  // rather than adding to it.
  EXPECT_EQ(result.out, readFile(ERRORLOG_TEST_DATA "/sense_table.tsv"));
}

// Checks the row count and one end of each listing instead of a second full transcription, since
// the text listings already pin each row's wording.
TEST(ToolCodes, JsonHasOneObjectPerRow) {
  const ProcessResult status = tool({"codes", "--json"});
  const ProcessResult sense = tool({"codes", "--sense", "--json"});
  // Asserted, not expected: counts and substrings of a failed run's output would only add
  // misleading failures.
  ASSERT_EQ(status.exitCode, 0);
  ASSERT_EQ(sense.exitCode, 0);
  // One newline ends each object, so counting newlines counts rows. Adding or removing a status
  // row changes this number as well as the transcription.
  EXPECT_EQ(std::count(status.out.begin(), status.out.end(), '\n'), 140);
  EXPECT_EQ(std::count(sense.out.begin(), sense.out.end(), '\n'), 144);
  // The first status row, without its newline because substr stops just before it.
  EXPECT_EQ(status.out.substr(0, status.out.find('\n')),
            "{\"code\":0,\"hex\":\"0x0\",\"description\":\"no error\"}");
  // The last sense row. Searching backwards for '{' finds its start because these objects have no
  // objects nested in them. The values are decimal: 145 is asc 0x91 and 81 is ascq 0x51.
  EXPECT_EQ(sense.out.substr(sense.out.rfind('{')),
            "{\"asc\":145,\"ascq\":81,\"description\":\"buzzer is disabled\"}\n");
}

// Standard input as a case sets it up.
StandardInput fed(std::string text) { return {StandardInput::Kind::text, std::move(text)}; }
// A standard input that is closed, as opposed to fed(""), which is open and empty. The first must
// give an error, the second is simply no input.
StandardInput closedInput() { return {StandardInput::Kind::closed, ""}; }

// Builds the expected message from the errno value that the read should fail with. Taking the
// words from strerror keeps the expectation in step with the platform's own wording.
std::string readError(int error) {
  return "errorlog: cannot read standard input: " + std::string(std::strerror(error)) + "\n";
}

// A run that must fail with a single line on standard error. Unlike OutputCase it lists the exit
// status and both streams, because a failing run may still have done part of its work.
struct ErrorCase {
  const char *name;
  std::vector<std::string> args;
  // A StandardInput and not a plain string, so that a row can also ask for a closed input.
  StandardInput input;
  int exitCode;
  // Good codes around a bad one are still described: for the arguments 1, x1, 0 this holds the
  // lines for 0x1 and 0x0, while the exit status is 2.
  std::string out;  // what still reached standard output
  std::string err;  // all of standard error: one line
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as ErrorCase.
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

class ToolError : public testing::TestWithParam<ErrorCase> {};

// Compares both streams in full, so a message sent to the wrong stream fails twice: once where it
// is missing and once where it appears.
TEST_P(ToolError, ExitsWithOneLine) {
  const ErrorCase &c = GetParam();
  const ProcessResult result = tool(c.args, c.input);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  // Also guards the table itself: a row whose expected text held two lines could match the output
  // above, but would still fail here.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// Joins the given number of copies of the text; zero copies give an empty string.
std::string repeated(const std::string &text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// As long as a word may be on a command line everywhere (Windows allows
// 32767 characters in all).
const std::string kManyNines(30000, '9');
// 1 << 20 is 1048576 bytes, the size named in the expected message. It is fed through standard
// input only, being far longer than a command-line word may be.
const std::string kMegabyteOfSevens(1 << 20, '7');

// 4294967296 is 2^32, one above the largest code, and the 26 nines exceed 64 bits too, so neither
// may wrap round to a valid code. The literal "\xc2\x9b" "2J" is split because the hex escape
// would otherwise swallow the 2. The input with a NUL byte gives its length, 8, since the
// constructor would otherwise stop at the NUL. For the cut, \x01 is shown as four characters, so
// 16 of them fill 64 places, while the size in brackets counts the 40 original bytes.
INSTANTIATE_TEST_SUITE_P(
    Errors, ToolError,
    testing::Values(
        ErrorCase{"NotANumber", {"describe", "zz"}, fed(""), 2, "", "errorlog: not a status code: 'zz'\n"},
        ErrorCase{"AboveThirtyTwoBits", {"describe", "4294967296"}, fed(""), 2, "",
                  "errorlog: status code above 0xffffffff: '4294967296'\n"},
        ErrorCase{"HexAboveThirtyTwoBits", {"describe", "0x100000000"}, fed(""), 2, "",
                  "errorlog: status code above 0xffffffff: '0x100000000'\n"},
        ErrorCase{"LongRunOfDigits", {"describe", "99999999999999999999999999"}, fed(""), 2, "",
                  "errorlog: status code above 0xffffffff: '99999999999999999999999999'\n"},
        ErrorCase{"BarePrefix", {"describe", "0x"}, fed(""), 2, "", "errorlog: not a status code: '0x'\n"},
        ErrorCase{"NegativeIsAnOption", {"describe", "-1"}, fed(""), 2, "", "errorlog: describe: unknown option: '-1' (see 'errorlog describe --help')\n"},
        ErrorCase{"BadCodeAmongGoodOnes", {"describe", "1", "x1", "0"}, fed(""), 2, "0x1\tunknown error\n0x0\tno error\n",
                  "errorlog: not a status code: 'x1'\n"},
        ErrorCase{"BadWordOnStandardInputIsSkipped", {"describe"}, fed("1 nope 0\n"), 2,
                  "0x1\tunknown error\n0x0\tno error\n", "errorlog: not a status code: 'nope'\n"},
        ErrorCase{"OddHexDigits", {"sense", "2", "700"}, fed(""), 2, "", "errorlog: sense: odd number of hex digits: '700' (see 'errorlog sense --help')\n"},
        ErrorCase{"ByteAboveFF", {"sense", "2", "0x100"}, fed(""), 2, "", "errorlog: sense: byte above 0xff: '0x100' (see 'errorlog sense --help')\n"},
        ErrorCase{"NotHex", {"sense", "2", "70 0g"}, fed(""), 2, "", "errorlog: sense: not a hex byte: '0g' (see 'errorlog sense --help')\n"},
        ErrorCase{"StatusAboveFF", {"sense", "0x100"}, fed(""), 2, "", "errorlog: sense: completion status above 0xff: '0x100' (see 'errorlog sense --help')\n"},
        ErrorCase{"MissingStatus", {"sense"}, fed(""), 2, "",
                  "errorlog: sense: missing STATUS (see 'errorlog sense --help')\n"},
        ErrorCase{"UnknownCommand", {"frobnicate"}, fed(""), 2, "",
                  "errorlog: unknown command: 'frobnicate' (see 'errorlog --help')\n"},
        ErrorCase{"HelpForUnknownCommand", {"help", "frobnicate"}, fed(""), 2, "",
                  "errorlog: unknown command: 'frobnicate' (see 'errorlog --help')\n"},
        ErrorCase{"UnknownToolOption", {"--frobnicate"}, fed(""), 2, "", "errorlog: unknown option: '--frobnicate' (see 'errorlog --help')\n"},
        ErrorCase{"UnknownShortToolOption", {"-x", "describe"}, fed(""), 2, "", "errorlog: unknown option: '-x' (see 'errorlog --help')\n"},
        ErrorCase{"UnknownCommandOption", {"codes", "--verbose"}, fed(""), 2, "", "errorlog: codes: unknown option: '--verbose' (see 'errorlog codes --help')\n"},
        ErrorCase{"FlagWithValue", {"codes", "--json=yes"}, fed(""), 2, "",
                  "errorlog: codes: option takes no value: '--json=yes' (see 'errorlog codes --help')\n"},
        ErrorCase{"CodesTakesNoOperand", {"codes", "1"}, fed(""), 2, "", "errorlog: codes: unexpected argument '1' (see 'errorlog codes --help')\n"},
        // What the input holds is shown escaped, so the message stays one
        // line and nothing reaches a terminal as an escape sequence.
        ErrorCase{"NewlineInOperand", {"describe", "1\n2"}, fed(""), 2, "", "errorlog: not a status code: '1\\n2'\n"},
        ErrorCase{"ControlBytesEscapeAndDelete", {"describe", "\x1b[31mred\tx\x7f\r"}, fed(""), 2, "",
                  "errorlog: not a status code: '\\x1b[31mred\\tx\\x7f\\x0d'\n"},
        ErrorCase{"NotUtf8AndC1ControlsAreEscaped", {"describe", "\xc2\x9b" "2J\xff\xe9t\xc3\xa9"}, fed(""), 2, "",
                  "errorlog: not a status code: '\\xc2\\x9b2J\\xff\\xe9t\xc3\xa9'\n"},
        // A quote or a backslash in the word is escaped, so that no two
        // words are shown alike ('a' 'b' is one word here, not two).
        ErrorCase{"QuoteAndBackslashAreEscaped", {"describe", "a' 'b\\x41"}, fed(""), 2, "",
                  "errorlog: not a status code: 'a\\' \\'b\\\\x41'\n"},
        ErrorCase{"ControlBytesOnStandardInput", {"describe"}, fed(std::string("1 a\0b\x01 2", 8)), 2,
                  "0x1\tunknown error\n0x2\tunknown error\n", "errorlog: not a status code: 'a\\x00b\\x01'\n"},
        ErrorCase{"HugeOperandIsCut", {"describe", kManyNines}, fed(""), 2, "",
                  "errorlog: status code above 0xffffffff: '" + kManyNines.substr(0, 64) + "'... (30000 bytes)\n"},
        ErrorCase{"HugeWordOnStandardInputIsCut", {"describe"}, fed(kMegabyteOfSevens + "\n1\n"), 2,
                  "0x1\tunknown error\n",
                  "errorlog: status code above 0xffffffff: '" + kMegabyteOfSevens.substr(0, 64) +
                      "'... (1048576 bytes)\n"},
        // An escape is never split by the cut: 16 of them fill the 64 places.
        ErrorCase{"CutKeepsEscapesWhole", {"describe", std::string(40, '\x01')}, fed(""), 2, "",
                  "errorlog: not a status code: '" + repeated("\\x01", 16) + "'... (40 bytes)\n"},
        ErrorCase{"ClosedStandardInput", {"describe"}, closedInput(), 2, "", readError(EBADF)}),
    [](const testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

// A bad command line is worded in one place for every command: the
// command's name, what was wrong, and where its help is.
struct UsageCase {
  // Used as the test's name, with the same limits as in the other tables: unique, and only
  // letters, digits and underscores.
  const char *name;
  // Must begin with the command's name, because the test builds the expected message from args[0].
  std::vector<std::string> args;
  // Only the middle of the message, without the tool's name, the command or the help hint, which
  // the test adds itself.
  std::string problem;  // what the command says was wrong
};

void PrintTo(const UsageCase &c, std::ostream *os) { *os << c.name; }

class ToolUsage : public testing::TestWithParam<UsageCase> {};

// Rebuilds the full line around the problem: {"sense"} with "missing STATUS" must print "errorlog:
// sense: missing STATUS (see 'errorlog sense --help')".
TEST_P(ToolUsage, NamesTheCommandAndItsHelp) {
  const UsageCase &c = GetParam();
  const ProcessResult result = tool(c.args);
  EXPECT_EQ(result.exitCode, 2);
  // A bad command line must be noticed before anything is written, so unlike some ErrorCase rows
  // there is no partial output to allow for.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "errorlog: " + c.args[0] + ": " + c.problem + " (see 'errorlog " + c.args[0] + " --help')\n");
}

// Option names may be shortened to a prefix that fits just one option: --s fits two and --sx fits
// none, so each has its own message, and the message quotes the word as typed, including any
// =value. The date rows cover both leap-year exceptions: 2026 is not divisible by 4, and 1900 is
// divisible by 100 but not by 400. Hour 24, minute 60 and second 60 are each one past the last
// accepted value.
INSTANTIATE_TEST_SUITE_P(
    Commands, ToolUsage,
    testing::Values(
        UsageCase{"DescribeUnknownOption", {"describe", "--frob"}, "unknown option: '--frob'"},
        UsageCase{"SenseMissingStatus", {"sense"}, "missing STATUS"},
        UsageCase{"SenseBadByte", {"sense", "2", "0g"}, "not a hex byte: '0g'"},
        UsageCase{"CodesOperand", {"codes", "1"}, "unexpected argument '1'"},
        UsageCase{"LogUnknownKind", {"log", "warn", "x"}, "unknown KIND 'warn'"},
        UsageCase{"LogBadLevel", {"log", "--level", "x", "info", "x"}, "not a level: 'x'"},
        UsageCase{"ParseBadProcessId", {"parse", "--pid", "12a"}, "not a process id: '12a'"},
        UsageCase{"ParseMissingValue", {"parse", "--kind"}, "option needs a value: '--kind'"},
        // A prefix of two options names neither: both are offered.
        UsageCase{"AmbiguousPrefix", {"parse", "--s"}, "ambiguous option: '--s' could be --strict or --since"},
        UsageCase{"AmbiguousPrefixWithValue", {"parse", "--s=2026-01-01"},
                  "ambiguous option: '--s=2026-01-01' could be --strict or --since"},
        UsageCase{"PrefixOfNone", {"parse", "--sx"}, "unknown option: '--sx'"},
        // Times that have the shape of one but name no date or time of day.
        UsageCase{"MonthThirteen", {"parse", "--since", "2026-13-45"},
                  "--since: no such date or time of day: '2026-13-45'"},
        UsageCase{"ThirtiethOfFebruary", {"parse", "--until", "2026-02-30"},
                  "--until: no such date or time of day: '2026-02-30'"},
        UsageCase{"LeapDayOfACommonYear", {"parse", "--until", "2026-02-29"},
                  "--until: no such date or time of day: '2026-02-29'"},
        UsageCase{"LeapDayOfACentury", {"parse", "--since", "1900-02-29"},
                  "--since: no such date or time of day: '1900-02-29'"},
        UsageCase{"DayZero", {"parse", "--since", "2026-01-00"}, "--since: no such date or time of day: '2026-01-00'"},
        UsageCase{"ThirtyFirstOfApril", {"parse", "--since", "2026-04-31"},
                  "--since: no such date or time of day: '2026-04-31'"},
        UsageCase{"SecondSixty", {"parse", "--since", "2026-01-01T10:00:60"},
                  "--since: no such date or time of day: '2026-01-01T10:00:60'"},
        UsageCase{"MinuteSixty", {"parse", "--since", "2026-01-01T10:60:00"},
                  "--since: no such date or time of day: '2026-01-01T10:60:00'"},
        UsageCase{"HourTwentyFour", {"parse", "--until", "2026-01-01 24:00:00"},
                  "--until: no such date or time of day: '2026-01-01 24:00:00'"}),
    [](const testing::TestParamInfo<UsageCase> &info) { return std::string(info.param.name); });

// The edges of the calendar that are real days and times.
TEST(ToolUsage, RealTimesAtTheEdgesAreTaken) {
  // The counterparts of the rejected dates: 2024 is a common leap year, 2000 is one because 400
  // divides it, and 23:59:59 is the last second of a day. Both the 'T' and the space between date
  // and time are covered.
  for (const char *time : {"2024-02-29", "2000-02-29", "2026-12-31T23:59:59", "2026-01-01 00:00:00", "2026-04-30"}) {
    SCOPED_TRACE(time);
    // Each time is tried with both options, so neither can accept a form that the other refuses.
    for (const char *option : {"--since", "--until"}) {
      // The log is empty, so the result depends only on whether the option's value is accepted.
      const ProcessResult result = tool({"parse", option, time}, "");
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(result.err, "");
    }
  }
}

#if !defined(_WIN32)
// A folder opens, but reading it fails: that is an error, not an empty input.
TEST(ToolError, StandardInputIsAFolder) {
  TempDir dir;
  // The path of the folder itself is used as standard input, so the failure comes from reading and
  // not from opening.
  const ProcessResult result = tool({"describe"}, StandardInput{StandardInput::Kind::path, dir.path()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  // EISDIR is what a POSIX read gives for a directory; the exact message shows that the cause is
  // passed on and not replaced by a general one.
  EXPECT_EQ(result.err, readError(EISDIR));
}
#endif

// This plain test can share the name ToolError with the fixture above, because the table's tests
// are registered under the prefixed suite name Errors/ToolError.
TEST(ToolError, NoCommandShowsUsageOnStandardError) {
  const ProcessResult result = tool({});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  // Looks only for the start of the usage text, so the rest of it can change without touching this
  // test.
  EXPECT_NE(result.err.find("usage: errorlog"), std::string::npos);
}

// The commands as the tool's help lists them, which is how the table
// reaches the tests: every command it lists answers help in all three ways.
std::vector<std::string> listedCommands() {
  // Runs the tool once more to get the list, so the result always belongs to the program under
  // test.
  const std::string help = tool({"--help"}).out;
  std::vector<std::string> names;
  const std::size_t start = help.find("\ncommands:\n");
  // An empty list would make a loop over the commands pass without checking anything; the caller's
  // search for two known names turns that into a failure.
  if (start == std::string::npos) return names;
  // 11 is the length of "\ncommands:\n", so the scan starts at the first row. It goes on as long
  // as a line begins with two spaces, and the bound on at keeps at least one character after them.
  for (std::size_t at = start + 11; at + 2 < help.size() && help.compare(at, 2, "  ") == 0;) {
    // A name ends at the first space or at the end of the line, so a row "  log  ..." yields
    // "log".
    const std::size_t end = help.find_first_of(" \n", at + 2);
    names.push_back(help.substr(at + 2, end - at - 2));
    // Moves to the next line. Without another newline, npos + 1 wraps to 0, and the scan then
    // stops at the help's first line, which begins with "usage:" and not with two spaces.
    at = help.find('\n', at) + 1;
  }
  return names;
}

TEST(ToolHelp, ForTheTool) {
  const ProcessResult help = tool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(help.out.rfind("usage: errorlog COMMAND", 0), 0u);
  EXPECT_EQ(help.err, "");
  // Exit status 1 is a failure of the library or of the output (see
  // tool_write_error_test.sh): the help says both.
  std::string exitStatus = help.out.substr(help.out.find("Exit status:"));
  // Turns line breaks into single spaces, so that the sentence searched for is found wherever the
  // help wraps it. That works as long as its continuation lines are not indented.
  std::replace(exitStatus.begin(), exitStatus.end(), '\n', ' ');
  EXPECT_NE(exitStatus.find("1 when the library reports a failure or output cannot be written"), std::string::npos)
      << exitStatus;
  // In the last spelling --help stands before the command, so it belongs to the tool and must give
  // the tool's help, not that of describe.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"-h"}, {"help"}, {"--help", "describe"}}) {
    const ProcessResult result = tool(args);
    EXPECT_EQ(result.exitCode, 0) << args[0];
    EXPECT_EQ(result.out, help.out) << args[0];
    EXPECT_EQ(result.err, "");
  }
}

TEST(ToolHelp, ForEachCommandInTheList) {
  const std::vector<std::string> commands = listedCommands();
  // The list is read, not restated, so a new row is tested without an edit
  // here; two known names show that the reading works.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "describe"), commands.end());
  // This name also shows that the scan got past a first row, since one row can match only one of
  // the two names.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "log"), commands.end());
  for (const std::string &command : commands) {
    SCOPED_TRACE(command);
    const ProcessResult help = tool({"help", command});
    EXPECT_EQ(help.exitCode, 0);
    // The space after the command's name makes it match as a whole word, so a usage line for a
    // longer name with the same beginning is not accepted.
    EXPECT_EQ(help.out.rfind("usage: errorlog " + command + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    // Each help ends in examples of the command at work.
    EXPECT_NE(help.out.find("\nExamples:\n  $ errorlog " + command + " "), std::string::npos) << help.out;
    // --help anywhere before "--" wins over the rest, even a bad option.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {command, "--help"}, {command, "-h"}, {command, "2", "--bogus", "-h"}, {command, "--he"}}) {
      // The variants must give the same text as "help COMMAND". They include --he, a shortened
      // --help, and an -h that follows an unknown option which would otherwise be an error.
      const ProcessResult result = tool(args);
      EXPECT_EQ(result.exitCode, 0) << args.back();
      EXPECT_EQ(result.out, help.out) << args.back();
      EXPECT_EQ(result.err, "") << args.back();
    }
  }
}

// The names of a one-line JSON object's own members, not those of objects
// nested in it.
std::set<std::string> memberNames(const std::string &object) {
  std::set<std::string> names;
  int depth = 0;
  for (std::size_t at = 0; at < object.size(); ++at) {
    const char c = object[at];
    // Arrays count as nesting too, so members of objects inside an array are left out. Brackets
    // within strings never get here, because each string is skipped as a unit.
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    if (c != '"') continue;
    // Looks for the closing quote. A backslash advances two places, so an escaped quote does not
    // end the string.
    std::size_t end = at + 1;
    while (end < object.size() && object[end] != '"') end += object[end] == '\\' ? 2 : 1;
    // Only a string directly followed by a colon is a name; others are values. This relies on
    // compact JSON with no space before the colon.
    if (depth == 1 && end + 1 < object.size() && object[end + 1] == ':') names.insert(object.substr(at + 1, end - at - 1));
    // Continues from the closing quote, which the loop's increment then passes; otherwise it would
    // be taken for the start of another string.
    at = end;
  }
  return names;
}

// What parse's help says each kind of object holds: the words of its entry,
// the lines under "  KIND  ..." up to the next entry or a blank line.
std::map<std::string, std::string> kindEntries(const std::string &help) {
  // Goes through the help line by line, with kind holding the entry being collected, or nothing
  // when outside one.
  std::map<std::string, std::string> entries;
  std::string kind;
  std::size_t at = 0;
  while (at < help.size()) {
    const std::size_t end = help.find('\n', at);
    const std::string line = help.substr(at, end - at);
    // A last line without a newline ends the loop instead of wrapping the position round.
    at = end == std::string::npos ? help.size() : end + 1;
    // An entry starts with exactly two spaces and a lowercase letter. Deeper indentation marks a
    // continuation, and example lines such as "  $ errorlog" do not qualify.
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] >= 'a' && line[2] <= 'z') {
      kind = line.substr(2, line.find(' ', 2) - 2);
      entries[kind] = line;
    } else if (!kind.empty() && line.size() > 3 && line.compare(0, 3, "   ") == 0) {
      // Lines are joined without a separator. The continuation's own leading spaces keep the words
      // apart, which the whole-word search in the test below depends on.
      entries[kind] += line;
    } else {
      // Closes the entry, so indented text after a blank line or a heading is not credited to the
      // last kind.
      kind.clear();
    }
  }
  return entries;
}

// Every member an object of parse carries is named in the help's entry for
// its kind, so that the help keeps up with what parse writes.
TEST(ToolHelp, ParseNamesTheMembersOfEveryKind) {
  // A sample meant to produce every kind listed in the final check. In its last line a record
  // breaks off within its time, after "18:05", and a whole record follows on the same line. A new
  // kind of object needs a line here and its name in that check.
  const std::string log =
      "12/22/2026 18:05:09 [app:1:2] Error Log started\n"
      "12/22/2026 18:05:09 [app:1:2] hello\n"
      "12/22/2026 18:05:09 [app:1:2] ERR rebuild - (0x45885202) rebuild is already running\n"
      "12/22/2026 18:05:09 [app:1:2] ERR open - syserr: (2) No such file or directory\n"
      "12/22/2026 18:05:09 [app:1:2] sense (DATA length 20)\n"
      "0000-000f: 70 00 05 00 00 00 00 0a 00 00 00 00 88 52 00 00\n"
      "0000-0001: de ad\n"
      "not a log line\n"
      "12/22/2026 18:0512/22/2026 18:05:10 [app:1:2] glued on\n";
  const ProcessResult parsed = tool({"parse"}, log);
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
  const std::map<std::string, std::string> entries = kindEntries(tool({"parse", "--help"}).out);
  std::set<std::string> kindsSeen;
  std::size_t at = 0;
  while (at < parsed.out.size()) {
    const std::size_t end = parsed.out.find('\n', at);
    const std::string object = parsed.out.substr(at, end - at);
    at = end + 1;
    const std::string kind = field(object, "kind");
    SCOPED_TRACE(object);
    // The value still has its JSON quotes, so more than two characters means a non-empty name:
    // "err" with quotes is five long and yields err. The check also keeps the subtraction below
    // from wrapping.
    ASSERT_GT(kind.size(), 2u);
    const std::string name = kind.substr(1, kind.size() - 2);
    kindsSeen.insert(name);
    const auto entry = entries.find(name);
    // Has to stop the test, because the entry is dereferenced below.
    ASSERT_NE(entry, entries.end()) << "no entry for " << name;
    for (const std::string &member : memberNames(object)) {
      // Every object has these, and the help says so once for all.
      if (member == "line" || member == "kind" || member == "file") continue;
      // Matches whole words, so that asc is not taken as documented merely because ascq is.
      EXPECT_TRUE(std::regex_search(entry->second, std::regex("\\b" + member + "\\b"))) << member;
    }
  }
  // Compares the whole set, so the test fails if the sample stops producing a kind, which would
  // leave that entry unchecked, and also if an unlisted kind turns up.
  EXPECT_EQ(kindsSeen, (std::set<std::string>{"start", "info", "err", "syserr", "data", "dump", "unparsed", "torn"}));
}

// The "--" comes first here, so --help loses its priority and is read as a status code, which it
// is not.
TEST(ToolHelp, AfterDoubleDashIsAnOperand) {
  const ProcessResult result = tool({"describe", "--", "--help"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "errorlog: not a status code: '--help'\n");
}

TEST(ToolHelp, Version) {
  for (const char *option : {"--version", "-V"}) {
    const ProcessResult result = tool({option});
    EXPECT_EQ(result.exitCode, 0) << option;
    // The macro is a string literal joined at compile time, so the program must report the same
    // version that the tests were built with.
    EXPECT_EQ(result.out, "errorlog " ERRORLOG_VERSION_STRING "\n") << option;
  }
}

}  // namespace
