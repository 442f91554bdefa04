// The tool's sense command, run as a program: sense bytes from the command
// line, standard input and files, in hex words or as the library's dumps;
// fixed and descriptor format; the notes on odd data; and, where Debian's
// sg_decode_sense is installed, the fields checked against its reading.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "errorlog.h"
#include "support/capture.hpp"
#include "support/logging.hpp"
#include "support/system.hpp"
#include "support/tool.hpp"

namespace {

using namespace errorlog::test;

// Status 0x02 with sense key 5, ASC 0x88 and ASCQ 0x52, in fixed format.
const std::string kTypical =
    "0x45885202\trebuild is already running\tcompletion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52\n";
// The start of a JSON object, ending in a comma: a case appends the format, the name of the sense
// key and the closing brace. The code packs 0x40 plus the key, then ASC, ASCQ and status, one byte
// each: key 5, 0x88, 0x52 and 2 make 0x45885202, which is 1166561794.
const std::string kTypicalJson =
    "{\"code\":1166561794,\"hex\":\"0x45885202\",\"description\":\"rebuild is already running\","
    "\"status\":2,\"senseKey\":5,\"asc\":136,\"ascq\":82,"
    "\"fields\":\"completion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52\",";
// Fourteen bytes are the fewest that reach the ASCQ. The key is the low half of byte 2, the ASC is
// byte 12 and the ASCQ byte 13. Byte 7 announces ten more bytes, 18 in total, and the tool is
// expected to accept the shorter data without a note.
const std::string kFixed = "70 00 05 00 00 00 00 0a 00 00 00 00 88 52";
// The same 18 bytes as the library dumps them, and a header before them.
const std::string kDump =
    "0000-000f: 70 00 05 00 00 00 00 0a 00 00 00 00 88 52 00 00\n"
    "0010-0011: 00 00\n";
// The length given here must match the 16 + 2 bytes of kDump, as the two are joined to stand for
// one logged dump.
const std::string kHeader = "12/22/2026 18:05:09 [backup:4312:4312] sense of LD 3 (DATA length 18)\n";
// Status 0x02 with no sense key, ASC or ASCQ.
const std::string kNoFields =
    "0x40000002\tsuccess\tcompletion status: 0x02 sense key: 0x0 asc: 0x00 ascq: 0x00\n";
// Expected where the sense key could be read but the ASC and ASCQ lie beyond the end of the data:
// 0x40 + 5, two zero bytes, then the status.
const std::string kKeyOnly =
    "0x45000002\tsuccess\tcompletion status: 0x02 sense key: 0x5 asc: 0x00 ascq: 0x00\n";

// Empty text is still an open input that ends at once, and gives exit code 0 with a note. That
// differs from closedInput, where reading fails with EBADF and the exit code is 2.
StandardInput fed(std::string text) { return {StandardInput::Kind::text, std::move(text)}; }
StandardInput closedInput() { return {StandardInput::Kind::closed, ""}; }

// One run of the tool and everything it must print. The name becomes part of the test's name, so
// it has to be unique within its suite and made of letters, digits and underscores.
struct SenseCase {
  const char *name;
  std::vector<std::string> args;  // "@file" is the path of a file holding file, "@dir" a folder
  StandardInput input;
  int exitCode;
  std::string out;
  std::string err;  // all of standard error: nothing, or one line
  // The default lets cases that read no file leave this out. The file is written for them too,
  // just empty and not named in their arguments.
  std::string file = "";
};

// GoogleTest finds this by argument-dependent lookup and prints the name when a case fails, in
// place of the raw bytes of the struct.
void PrintTo(const SenseCase &c, std::ostream *os) { *os << c.name; }

// Holds no state of its own. The suites Sources, Formats, Notes and Errors all feed the one test
// body below, so a new case is a new table row.
class ToolSense : public testing::TestWithParam<SenseCase> {};

TEST_P(ToolSense, PrintsAndReports) {
  const SenseCase &c = GetParam();
  TempDir dir;
  // The braces around the next statement end the stream's life there, which flushes and closes the
  // file before the tool opens it. Binary mode keeps line ends as the case gives them.
  const std::string path = dir.file("sense.txt");
  { std::ofstream(path, std::ios::binary) << c.file; }
  std::vector<std::string> args;
  // Each argument is taken by copy because the marks are replaced in place, while the case itself
  // is const and shared.
  for (std::string arg : c.args) {
    for (const auto &[mark, value] : {std::pair{"@file", path}, std::pair{"@dir", dir.path()}}) {
      // The mark is searched for anywhere in the argument and not compared with the whole of it,
      // so that "--file=@file" works as well as a lone "@file".
      if (const std::size_t at = arg.find(mark); at != std::string::npos) arg.replace(at, std::strlen(mark), value);
    }
    args.push_back(arg);
  }
  const ProcessResult result = tool(args, c.input);
  // A note on standard error does not make a run fail: the cases with notes expect exit code 0,
  // those in Errors expect 2.
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
}

// Expected when no byte at all was found and the status is not 0. With status 0 the same empty
// input gives no note.
const std::string kNoteNoData = "errorlog: note: no sense data; the sense key, ASC and ASCQ are taken as 0\n";

// The same bytes arrive by each route and must give the same answer. The mixed form adds up like
// this: 70, 00 05, 00, a lone 0 and 00 00 0a are eight bytes, 00000000 is four more and 8852 the
// last two, 14 in total. NamedFile puts a word that is not hex on standard input, so reading that
// input by mistake would show.
INSTANTIATE_TEST_SUITE_P(
    Sources, ToolSense,
    testing::Values(
        SenseCase{"StandardInputWhenNoBytesAreGiven", {"sense", "0x02"}, fed(kFixed + "\n"), 0, kTypical, ""},
        SenseCase{"StandardInputInEveryFormOverLines", {"sense", "2"},
                  fed("70 0005\r\n0x00 0 00 00 0a\n\n  00000000\t8852"), 0, kTypical, ""},
        SenseCase{"FileDashIsStandardInput", {"sense", "2", "--file", "-"}, fed(kFixed), 0, kTypical, ""},
        SenseCase{"NamedFile", {"sense", "--file", "@file", "2"}, fed("ignored"), 0, kTypical, "", kFixed},
        SenseCase{"NamedFileWithEquals", {"sense", "2", "--file=@file"}, fed(""), 0, kTypical, "", kDump},
        SenseCase{"DumpLineAsOneWord", {"sense", "2", "0000-000d: 70 00 05 00 00 00 00 0a 00 00 00 00 88 52"},
                  fed(""), 0, kTypical, ""},
        SenseCase{"DumpLineUnquoted",
                  {"sense", "2", "0000-000d:", "70", "00", "05", "00", "00", "00", "00", "0a", "00", "00", "00",
                   "00", "88", "52"},
                  fed(""), 0, kTypical, ""},
        SenseCase{"DumpLinesAsTwoWords",
                  {"sense", "2", "0000-000f: 70 00 05 00 00 00 00 0a 00 00 00 00 88 52 00 00", "0010-0011: 00 00"},
                  fed(""), 0, kTypical, ""},
        SenseCase{"DumpPastedWithItsHeader", {"sense", "2", kHeader + kDump}, fed(""), 0, kTypical, ""},
        // Other writers' lines may come between a dump's lines, and a
        // file from Windows ends its lines in CR LF.
        SenseCase{"DumpAmongLogLines", {"sense", "2"},
                  fed("12/22/2026 18:05:09 [backup:4312:4312] Error Log started\r\n" + kHeader +
                      "0000-000f: 70 00 05 00 00 00 00 0a 00 00 00 00 88 52 00 00\r\n"
                      "12/22/2026 18:05:09 [:17:18] ERR other writer - (0x4030) logical drive not found\r\n"
                      "0010-0011: 00 00\r\n"),
                  0, kTypical, ""},
        SenseCase{"BareHeader", {"sense", "2"}, fed("sense of LD 3 (DATA length 18)\n" + kDump), 0, kTypical, ""},
        SenseCase{"UpperCaseDump", {"sense", "2"}, fed("0000-000D: 70 00 05 00 00 00 00 0A 00 00 00 00 88 52\n"), 0,
                  kTypical, ""},
        SenseCase{"HeaderOfAnEmptyDump", {"sense", "2"}, fed("12/22/2026 18:05:09 [t:1:1] none (DATA length 0)\n"), 0,
                  kNoFields, kNoteNoData}),
    [](const testing::TestParamInfo<SenseCase> &info) { return std::string(info.param.name); });

// Byte 0 without its top bit chooses the layout: f3 counts as 73, descriptor format, and f1 as 71,
// fixed format. Descriptor format has the key in the low half of byte 1, the ASC in byte 2 and the
// ASCQ in byte 3. With status 0 the JSON leaves out the sense fields and the key's name but still
// gives the format.
INSTANTIATE_TEST_SUITE_P(
    Formats, ToolSense,
    testing::Values(
        SenseCase{"Descriptor", {"sense", "2", "72 05 88 52 00 00 00 00"}, fed(""), 0, kTypical, ""},
        SenseCase{"DescriptorDeferredWithBitSeven", {"sense", "2", "f3 05 88 52"}, fed(""), 0, kTypical, ""},
        SenseCase{"DescriptorKeyIsTheLowFourBits", {"sense", "2", "72 f5 88 52 00 00 00 00"}, fed(""), 0, kTypical,
                  ""},
        SenseCase{"DescriptorWithADescriptor",
                  {"sense", "2", "72 05 88 52 00 00 00 0c 00 0a 80 00 00 00 00 00 00 00 12 34"}, fed(""), 0, kTypical,
                  ""},
        // Read as fixed format, these bytes give sense key 1 and no ASC.
        SenseCase{"DescriptorMediumError", {"sense", "2", "72 03 11 00 00 00 00 00"}, fed(""), 0,
                  "0x43110002\tsuccess\tcompletion status: 0x02 sense key: 0x3 asc: 0x11 ascq: 0x00\n", ""},
        SenseCase{"FixedDeferredWithValidInformation",
                  {"sense", "2", "f1 00 e5 12 34 56 78 0a 00 00 00 00 88 52 00 00 00 00"}, fed(""), 0, kTypical, ""},
        SenseCase{"FixedJson", {"sense", "--json", "2", kFixed}, fed(""), 0,
                  kTypicalJson + "\"format\":\"fixed\",\"senseKeyName\":\"ILLEGAL REQUEST\"}\n", ""},
        SenseCase{"DescriptorJson", {"sense", "2", "--json"}, fed("72 05 88 52 00 00 00 00"), 0,
                  kTypicalJson + "\"format\":\"descriptor\",\"senseKeyName\":\"ILLEGAL REQUEST\"}\n", ""},
        SenseCase{"KeyNamesAtTheEnds", {"sense", "--json", "2", "72 0f 00 00"}, fed(""), 0,
                  "{\"code\":1325400066,\"hex\":\"0x4f000002\",\"description\":\"success\",\"status\":2,"
                  "\"senseKey\":15,\"asc\":0,\"ascq\":0,"
                  "\"fields\":\"completion status: 0x02 sense key: 0xF asc: 0x00 ascq: 0x00\","
                  "\"format\":\"descriptor\",\"senseKeyName\":\"COMPLETED\"}\n",
                  ""},
        SenseCase{"KeyNameOfTheObsoleteKey", {"sense", "--json", "1", "72 0c 00 00"}, fed(""), 0,
                  "{\"code\":1275068417,\"hex\":\"0x4c000001\",\"description\":\"success\",\"status\":1,"
                  "\"senseKey\":12,\"asc\":0,\"ascq\":0,"
                  "\"fields\":\"completion status: 0x01 sense key: 0xC asc: 0x00 ascq: 0x00\","
                  "\"format\":\"descriptor\",\"senseKeyName\":\"OBSOLETE\"}\n",
                  ""},
        SenseCase{"NoDataJson", {"sense", "--json", "2"}, fed(""), 0,
                  "{\"code\":1073741826,\"hex\":\"0x40000002\",\"description\":\"success\",\"status\":2,"
                  "\"senseKey\":0,\"asc\":0,\"ascq\":0,"
                  "\"fields\":\"completion status: 0x02 sense key: 0x0 asc: 0x00 ascq: 0x00\","
                  "\"format\":\"none\",\"senseKeyName\":\"NO SENSE\"}\n",
                  kNoteNoData},
        SenseCase{"StatusZeroJsonHasNoKey", {"sense", "--json", "0", "72 05 88 52"}, fed(""), 0,
                  "{\"code\":0,\"hex\":\"0x0\",\"description\":\"no error\",\"format\":\"descriptor\"}\n", ""}),
    [](const testing::TestParamInfo<SenseCase> &info) { return std::string(info.param.name); });

// Data that does not hold all three fields is folded all the same, with
// one line saying what was missing.
INSTANTIATE_TEST_SUITE_P(
    Notes, ToolSense,
    testing::Values(
        SenseCase{"FixedWithoutAscAndAscq", {"sense", "2", "70 00 15"}, fed(""), 0, kKeyOnly,
                  "errorlog: note: fixed-format sense data of 3 bytes has no ASC and ASCQ (bytes 12 and 13); they "
                  "are taken as 0\n"},
        SenseCase{"FixedOneShortOfAscq", {"sense", "2", "70 00 05 00 00 00 00 0a 00 00 00 00 88"}, fed(""), 0,
                  kKeyOnly,
                  "errorlog: note: fixed-format sense data of 13 bytes has no ASC and ASCQ (bytes 12 and 13); they "
                  "are taken as 0\n"},
        SenseCase{"FixedWithoutSenseKey", {"sense", "2", "70 00"}, fed(""), 0, kNoFields,
                  "errorlog: note: fixed-format sense data of 2 bytes has no sense key, ASC and ASCQ; they are taken "
                  "as 0\n"},
        SenseCase{"DescriptorWithoutAscAndAscq", {"sense", "2", "72 05 88"}, fed(""), 0, kKeyOnly,
                  "errorlog: note: descriptor-format sense data of 3 bytes has no ASC and ASCQ (bytes 2 and 3); they "
                  "are taken as 0\n"},
        SenseCase{"DescriptorWithoutSenseKey", {"sense", "2", "73"}, fed(""), 0, kNoFields,
                  "errorlog: note: descriptor-format sense data of 1 byte has no sense key, ASC and ASCQ; they are "
                  "taken as 0\n"},
        SenseCase{"EmptyStandardInput", {"sense", "2"}, fed(""), 0, kNoFields, kNoteNoData},
        SenseCase{"BlankFile", {"sense", "2", "--file", "@file"}, fed(""), 0, kNoFields, kNoteNoData, "\n  \n"},
        SenseCase{"UnknownResponseCode", {"sense", "2", "7f 00 05 00 00 00 00 0a 00 00 00 00 88 52"}, fed(""), 0,
                  kTypical,
                  "errorlog: note: response code 0x7f is neither fixed format (0x70, 0x71) nor descriptor format "
                  "(0x72, 0x73); the bytes are read as fixed format\n"},
        SenseCase{"ResponseCodeWithoutBitSeven", {"sense", "2", "85 00 05"}, fed(""), 0, kKeyOnly,
                  "errorlog: note: response code 0x05 is neither fixed format (0x70, 0x71) nor descriptor format "
                  "(0x72, 0x73); the bytes are read as fixed format\n"},
        // The library does not look at the data of a command that went well.
        SenseCase{"NoNoteForStatusZero", {"sense", "0", "70 00 05"}, fed(""), 0, "0x0\tno error\n", ""},
        SenseCase{"NoNoteForStatusZeroWithoutData", {"sense", "0"}, fed(""), 0, "0x0\tno error\n", ""}),
    [](const testing::TestParamInfo<SenseCase> &info) { return std::string(info.param.name); });

// The system's own text for the error is looked up at run time, so the expectation follows the
// platform's wording. The caller adds quotes to a file's name, since standard input is named
// without them.
std::string readError(const std::string &what, int error) {
  return "errorlog: cannot read " + what + ": " + std::strerror(error) + "\n";
}

// Complete in itself, covering offsets 0 to 15, so the tool must expect the next dump line to
// start at 0010. The cases below follow it with a gap or with stray text.
const std::string kFirstDumpLine = "0000-000f: 70 00 05 00 00 00 00 0a 00 00 00 00 88 52 00 00\n";

// Bad input gives exit code 2, no output and one line of error. Faults in bytes from the command
// line name the sense command and point to its help; faults in a file or on standard input do not.
// The offsets are inclusive: 0000-000f promises 16 bytes, and after a dump of 18 bytes the next
// offset is 0012, which is why a second dump starting at 0000 is refused.
INSTANTIATE_TEST_SUITE_P(
    Errors, ToolSense,
    testing::Values(
        SenseCase{"BytesAndFileTogether", {"sense", "2", "--file", "x", "70"}, fed(""), 2, "",
                  "errorlog: sense: sense bytes both on the command line and from --file 'x' (see 'errorlog sense --help')\n"},
        SenseCase{"MissingFile", {"sense", "2", "--file", "no-such-file"}, fed(""), 2, "",
                  readError("'no-such-file'", ENOENT)},
        SenseCase{"ClosedStandardInput", {"sense", "2"}, closedInput(), 2, "", readError("standard input", EBADF)},
        SenseCase{"BadWordOnStandardInput", {"sense", "2"}, fed("70 00\n05 zz\n"), 2, "",
                  "errorlog: not a hex byte: 'zz'\n"},
        SenseCase{"BadWordInFile", {"sense", "2", "--file", "@file"}, fed(""), 2, "",
                  "errorlog: odd number of hex digits: '700'\n", "700\n"},
        // A log with no dump is not sense data.
        SenseCase{"LogLinesWithoutDump", {"sense", "2"}, fed("12/22/2026 18:05:09 [x:1:1] hello\n"), 2, "",
                  "errorlog: not a hex byte: '12/22/2026'\n"},
        SenseCase{"DumpLineMissing", {"sense", "2"}, fed(kFirstDumpLine + "0020-0021: 00 00\n"), 2, "",
                  "errorlog: dump line out of order (offset 0010 expected): '0020-0021:'\n"},
        SenseCase{"DumpWithoutItsStart", {"sense", "2", "0010-0011: 00 00"}, fed(""), 2, "",
                  "errorlog: sense: dump line out of order (offset 0000 expected): '0010-0011:' (see 'errorlog sense --help')\n"},
        SenseCase{"TwoDumps", {"sense", "2"}, fed(kHeader + kDump + kHeader + kDump), 2, "",
                  "errorlog: dump line out of order (offset 0012 expected): '0000-000f:'\n"},
        SenseCase{"DumpLineShorterThanItsOffsets", {"sense", "2", "0000-000f: 70 00 05"}, fed(""), 2, "",
                  "errorlog: sense: dump line holds 3 bytes, its offsets say 16: '0000-000f:' (see 'errorlog sense --help')\n"},
        SenseCase{"DumpLineWithoutBytes", {"sense", "2"}, fed("0000-0001:\n"), 2, "",
                  "errorlog: dump line holds 0 bytes, its offsets say 2: '0000-0001:'\n"},
        SenseCase{"DumpLineBackwards", {"sense", "2"}, fed("0000-0000: 70\n0001-0000: 00\n"), 2, "",
                  "errorlog: dump line ends before it starts: '0001-0000:'\n"},
        SenseCase{"DumpLineOfSeventeen",
                  {"sense", "2", "0000-0010: 70 00 05 00 00 00 00 0a 00 00 00 00 88 52 00 00 00"}, fed(""), 2, "",
                  "errorlog: sense: dump line holds more than 16 bytes: '0000-0010:' (see 'errorlog sense --help')\n"},
        SenseCase{"TextAmongDumpLines", {"sense", "2"}, fed(kFirstDumpLine + "  some words\n0010-0011: 00 00\n"), 2,
                  "", "errorlog: not a dump line: 'some words'\n"},
        SenseCase{"HexWordsBeforeADump", {"sense", "2"}, fed("70 00\n0000-0000: 05\n"), 2, "",
                  "errorlog: not a dump line: '70 00'\n"},
        SenseCase{"HexWordsAfterAHeader", {"sense", "2"}, fed(kHeader + kFixed + "\n"), 2, "",
                  "errorlog: not a dump line: '" + kFixed + "'\n"},
        SenseCase{"DumpByteOtherThanTwoDigits", {"sense", "2", "0000-0001: 70 0x5"}, fed(""), 2, "",
                  "errorlog: sense: not a dump line: '0000-0001: 70 0x5' (see 'errorlog sense --help')\n"}),
    [](const testing::TestParamInfo<SenseCase> &info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// POSIX systems let a program open a folder for reading and fail the read itself with EISDIR, so
// this checks that an error after a successful open is reported too. Windows behaves differently,
// hence the guard.
TEST(ToolSenseError, FileIsAFolder) {
  TempDir dir;
  const ProcessResult result = tool({"sense", "2", "--file", dir.path()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, readError("'" + dir.path() + "'", EISDIR));
}
#endif

// Writes two digits and a space for each byte, so the result ends in a space, and no bytes give an
// empty string. The tool takes the words in this form both as one argument and from a file.
std::string hexWords(const std::vector<std::uint8_t> &bytes) {
  std::string text;
  // Room for two digits, the space and the terminating zero.
  char word[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(word, sizeof word, "%02x ", byte);
    text += word;
  }
  return text;
}

// Dumps as the library writes them, read back from a log file: the code is
// the one the library folds from the same bytes, and the words of the
// same bytes give the same output. Past 64 KiB the offsets widen.
TEST(ToolSenseDump, ReadsWhatTheLibraryWrote) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(1223);
  // The lengths sit at the edges: 1 is too short for the key, 14 just reaches the ASCQ, 16 fills
  // one dump line and 17 starts another. 0x10010 is 65,552 bytes, so its last line starts at
  // offset 0x10000, which needs a fifth digit.
  for (const std::uint32_t length : {1u, 14u, 16u, 17u, 18u, 96u, 0x10010u}) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t &byte : bytes) byte = static_cast<std::uint8_t>(random());
    // This is 0x70 with the top bit set, a fixed-format code the tool knows. Left random, the byte
    // could bring on the note about unknown response codes, and the check of the length at the end
    // of the loop would fail.
    bytes[0] = 0xF0;
    TestLog log(false, "app.log", 3);
    ASSERT_EQ(log.status(), ERRORLOG_OK);
    // This line and the one logged after the dump surround it with ordinary log lines, which the
    // tool has to pass over.
    ASSERT_EQ(logInfoMsg(log, "before"), ERRORLOG_OK);
    ASSERT_EQ(logDataMsg(log, bytes.data(), length, "sense of LD %d", 3), ERRORLOG_OK);
    ASSERT_EQ(logInfoMsg(log, "after"), ERRORLOG_OK);
    // The words go through a file because the longest buffer makes 196,656 characters, more than
    // Linux accepts in a single argument.
    const std::string words = log.dir().file("words.txt");
    { std::ofstream(words, std::ios::binary) << hexWords(bytes); }

    const ProcessResult dump = tool({"sense", "0x02"}, StandardInput{StandardInput::Kind::path, log.path()});
    const ProcessResult plain = tool({"sense", "0x02", "--file", words});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    // Both runs must also agree on standard error, so a short buffer has to bring the same note by
    // either route.
    EXPECT_EQ(dump.out, plain.out);
    EXPECT_EQ(dump.err, plain.err);
    char code[16];
    // The tab is part of what is compared, so a code that merely begins with the same digits does
    // not pass.
    std::snprintf(code, sizeof code, "0x%x\t", formKELMErrorCode(2, bytes.data(), length));
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // test for a prefix.
    EXPECT_EQ(dump.out.rfind(code, 0), 0u) << dump.out;
    // Fixed format needs 14 bytes to hold the ASCQ, so of the lengths above just the 1-byte buffer
    // must bring a note.
    EXPECT_EQ(dump.err.empty(), length >= 14) << dump.err;
  }
}

// The same fields give the same code in either format, text and JSON.
TEST(ToolSenseFormats, DescriptorGivesTheFixedFormatCode) {
  struct Fields {
    unsigned status, key, asc, ascq;
  };
  // Besides ordinary values, these take the fields to their limits: one has every bit of status,
  // key, ASC and ASCQ set, and one has nothing but an ASCQ beside the status, which would show up
  // a field that is dropped or shifted.
  for (const Fields f : {Fields{2, 5, 0x88, 0x52}, Fields{1, 3, 0x11, 0x00}, Fields{0xff, 0xf, 0xff, 0xff},
                         Fields{0x30, 0, 0, 0x25}, Fields{2, 6, 0x29, 0x00}}) {
    // The longest texts fit: 18 bytes take 53 characters, 8 bytes take 23 and a status such as
    // 0xff takes 4, each with a terminating zero. Larger fields would be cut off by snprintf.
    char fixed[64], descriptor[32], status[8];
    std::snprintf(fixed, sizeof fixed, "70 00 %02x 00 00 00 00 0a 00 00 00 00 %02x %02x 00 00 00 00", f.key, f.asc,
                  f.ascq);
    std::snprintf(descriptor, sizeof descriptor, "72 %02x %02x %02x 00 00 00 00", f.key, f.asc, f.ascq);
    std::snprintf(status, sizeof status, "0x%x", f.status);
    SCOPED_TRACE(descriptor);
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"sense", status};
      if (json) args.push_back("--json");
      // The sense bytes must stay the last argument, since the second run swaps them by replacing
      // the back of the list.
      args.push_back(fixed);
      const ProcessResult fromFixed = tool(args);
      args.back() = descriptor;
      const ProcessResult fromDescriptor = tool(args);
      EXPECT_EQ(fromFixed.exitCode, 0);
      EXPECT_EQ(fromDescriptor.exitCode, 0);
      std::string expected = fromFixed.out;
      if (json) {
        // In JSON the outputs may differ in the format's name alone. The 16 below is the length of
        // the text searched for here, quotes and colon included.
        const std::size_t at = expected.find("\"format\":\"fixed\"");
        ASSERT_NE(at, std::string::npos) << expected;
        expected.replace(at, 16, "\"format\":\"descriptor\"");
      }
      EXPECT_EQ(fromDescriptor.out, expected);
      // Joining the two texts checks in one step that neither run wrote a note.
      EXPECT_EQ(fromFixed.err + fromDescriptor.err, "");
    }
  }
}

#if !defined(_WIN32)
// sg_decode_sense, from Debian's sg3-utils, where it is installed.
std::string findSgDecodeSense() {
  const char *path = std::getenv("PATH");
  // The usual folder comes first, so the program is found there even when PATH is unset or does
  // not list it.
  std::string dirs = std::string("/usr/bin:") + (path != nullptr ? path : "");
  // The bound includes the size itself so that a last, empty entry still ends the loop properly.
  // With PATH unset the text is "/usr/bin:", 9 characters: the second round starts and ends at 9,
  // is skipped, and start becomes 10.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/sg_decode_sense";
    // An empty entry is passed over; joined with the name it would give a path in the root folder.
    if (end > start && fileExists(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

// The number after "name": in a JSON line, or -1.
long jsonNumber(const std::string &json, const std::string &name) {
  // The quotes and the colon belong to the search text, so "asc" does not match the member "ascq".
  const std::size_t at = json.find("\"" + name + "\":");
  // The 3 steps over the two quotes and the colon, and strtol then stops at the comma or brace
  // behind the digits. The fields read this way are not negative, so -1 cannot be mistaken for a
  // value.
  return at == std::string::npos ? -1 : std::strtol(json.c_str() + at + name.size() + 3, nullptr, 10);
}

std::string jsonText(const std::string &json, const std::string &name) {
  // The opening quote of the value is part of the search, so a member holding a number counts as
  // absent. Escapes are not decoded, which is enough for the plain words of the format and the
  // key's name.
  const std::size_t at = json.find("\"" + name + "\":\"");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 4;
  return json.substr(start, json.find('"', start) - start);
}

// The rest of the line after marker in text, or nothing.
std::optional<std::string> after(const std::string &text, const std::string &marker) {
  // The first place where the marker stands is used. "ASC=" cannot match inside "ASCQ=", because
  // the Q comes before the equals sign there.
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + marker.size();
  // Without a newline the count becomes very large, and substr cuts it to the end of the text.
  return text.substr(start, text.find('\n', start) - start);
}

// What sg_decode_sense says of the sense key, ASC and ASCQ.
struct SgReading {
  std::string format;   // "Fixed" or "Descriptor"
  std::string keyName;  // as it names the key
  // Stays -1 when the program printed words instead of numbers; the cross-check tests for that to
  // choose how to compare.
  long asc = -1;        // when it gives the numbers
  long ascq = -1;
  std::string ascText;  // when it gives the text of a known pair instead
};

// Runs the program once with each byte as an argument of its own, and picks the fields out of its
// printed text.
SgReading sgRead(const std::string &program, const std::vector<std::uint8_t> &bytes) {
  std::vector<std::string> argv = {program};
  char word[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(word, sizeof word, "%02x", byte);
    argv.emplace_back(word);
  }
  const ProcessResult result = runProcess(argv);
  // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and so cannot
  // stand in a function that returns one.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  SgReading reading;
  reading.format = result.out.substr(0, result.out.find(' '));
  reading.keyName = after(result.out, "Sense key: ").value_or("");
  // Both numbers have to be present; with one alone the reading falls back to the text.
  if (const auto asc = after(result.out, "ASC="), ascq = after(result.out, "ASCQ="); asc && ascq) {
    reading.asc = std::strtol(asc->substr(0, 2).c_str(), nullptr, 16);
    reading.ascq = std::strtol(ascq->substr(0, 2).c_str(), nullptr, 16);
  } else {
    // If there is no such line either, the whole output goes into the text, so that a later
    // mismatch shows what the program printed.
    reading.ascText = after(result.out, "Additional sense: ").value_or("(none: " + result.out + ")");
  }
  return reading;
}

// sg_decode_sense's names of the sense keys; it calls 0xC by its old name.
const std::map<std::string, long> kSgKeyNames = {
    {"No Sense", 0},           {"Recovered Error", 1}, {"Not Ready", 2},        {"Medium Error", 3},
    {"Hardware Error", 4},     {"Illegal Request", 5}, {"Unit Attention", 6},   {"Data Protect", 7},
    {"Blank Check", 8},        {"Vendor specific(9)", 9}, {"Copy Aborted", 10}, {"Aborted Command", 11},
    {"Equal", 12},             {"Volume Overflow", 13}, {"Miscompare", 14},     {"Completed", 15},
};

// Changes ASCII letters alone and does not depend on the locale. It turns "Illegal Request" into
// "ILLEGAL REQUEST", the spelling the tool uses.
std::string upper(std::string text) {
  for (char &c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// Generated buffers of both formats, with random bytes around the fields
// (the information field, byte 2's flags, the top of the descriptor key
// byte, an information descriptor), each read by both programs. Where
// sg_decode_sense names a known ASC and ASCQ instead of giving their
// numbers, the name must be the one it gives the pair the tool read.
TEST(ToolSenseCrossCheck, AgreesWithSgDecodeSense) {
  const std::string program = findSgDecodeSense();
  if (program.empty()) GTEST_SKIP() << "sg_decode_sense (Debian's sg3-utils) is not installed";
  // The seed is fixed, so the 300 buffers are the same each time and a failing one comes up again.
  std::mt19937 random(20261223);
  // Gives a value from 0 to below - 1. The result is a single byte, so below must not exceed 256.
  const auto next = [&random](unsigned below) { return static_cast<std::uint8_t>(random() % below); };
  // Remembers the text for each ASC and ASCQ pair already asked about, which saves starting the
  // program again when a pair comes back.
  std::map<std::pair<long, long>, std::string> knownTexts;
  for (int i = 0; i < 300; ++i) {
    // Format and ASC range vary independently over four rounds: 0 is fixed and 1 is descriptor,
    // both with an ASC below 0x80, while 2 and 3 are the same formats with an ASC from 0x80 up.
    const bool descriptor = i % 2 == 1;
    const std::uint8_t key = next(16);
    // Half the ASCs are vendor specific, which sg_decode_sense gives as numbers.
    const std::uint8_t asc = i % 4 < 2 ? next(0x80) : static_cast<std::uint8_t>(0x80 | next(0x80));
    // About a third of the ASCQs are set to 0, where many of the assigned codes lie; purely random
    // pairs would seldom hit a known one.
    const std::uint8_t ascq = next(3) == 0 ? 0 : next(256);
    std::vector<std::uint8_t> bytes;
    if (descriptor) {
      // The random upper half of byte 1 must not reach the key: a byte of 0xf5 still means key 5.
      bytes = {static_cast<std::uint8_t>(0x72 | next(2)), static_cast<std::uint8_t>(next(16) << 4 | key), asc, ascq,
               0, 0, 0, 0};
      if (next(2) == 0) {
        // Counts the bytes after the 8-byte header: four that open the information descriptor and
        // eight random ones, 20 bytes in total. The descriptor's own length, 0x0a, leaves out its
        // first two bytes.
        bytes[7] = 12;
        bytes.insert(bytes.end(), {0x00, 0x0a, 0x80, 0x00});
        for (int j = 0; j < 8; ++j) bytes.push_back(next(256));
      }
    } else {
      bytes.assign(18, 0);
      // Picks current or deferred errors with the lowest bit and sets or clears the top bit,
      // giving 0x70, 0x71, 0xf0 or 0xf1.
      bytes[0] = static_cast<std::uint8_t>(0x70 | next(2) | next(2) << 7);
      // Fills the three flag bits above the key at random and leaves bit 4 clear.
      bytes[2] = static_cast<std::uint8_t>((next(8) << 5) | key);
      for (int j = 3; j <= 6; ++j) bytes[j] = next(256);
      // Ten bytes follow the first eight, which matches the 18 set up above.
      bytes[7] = 10;
      bytes[12] = asc;
      bytes[13] = ascq;
      bytes[14] = next(256);
    }
    const std::string hex = hexWords(bytes);
    SCOPED_TRACE(hex);
    const unsigned status = 1u + next(256);
    const ProcessResult ours = tool({"sense", "--json", std::to_string(status), hex});
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    // Every generated buffer holds all three fields under a known response code, so a note here
    // would be wrong.
    EXPECT_EQ(ours.err, "");
    const SgReading theirs = sgRead(program, bytes);

    EXPECT_EQ(jsonNumber(ours.out, "status"), static_cast<long>(status));
    EXPECT_EQ(jsonText(ours.out, "format"), descriptor ? "descriptor" : "fixed");
    EXPECT_EQ(theirs.format, descriptor ? "Descriptor" : "Fixed");
    const auto name = kSgKeyNames.find(theirs.keyName);
    // Has to stop the test on an unknown name, since the lines below read through the iterator.
    ASSERT_NE(name, kSgKeyNames.end()) << theirs.keyName;
    EXPECT_EQ(jsonNumber(ours.out, "senseKey"), name->second);
    // Keys 9 and 12 are compared by number alone: the other program calls them "Vendor
    // specific(9)" and "Equal", and the tool calls 12 "OBSOLETE".
    if (name->second != 9 && name->second != 12) {
      EXPECT_EQ(jsonText(ours.out, "senseKeyName"), upper(name->first));
    }
    const long ourAsc = jsonNumber(ours.out, "asc");
    const long ourAscq = jsonNumber(ours.out, "ascq");
    if (theirs.asc >= 0) {
      EXPECT_EQ(ourAsc, theirs.asc);
      EXPECT_EQ(ourAscq, theirs.ascq);
      continue;
    }
    auto known = knownTexts.find({ourAsc, ourAscq});
    if (known == knownTexts.end()) {
      // A minimal fixed-format buffer with key 0 and the pair as the tool read it. If the tool had
      // misread the ASC or ASCQ, the program would give this buffer another text than it gave the
      // original one.
      const std::vector<std::uint8_t> plain = {0x70, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0,
                                               static_cast<std::uint8_t>(ourAsc), static_cast<std::uint8_t>(ourAscq),
                                               0, 0, 0, 0};
      known = knownTexts.emplace(std::pair{ourAsc, ourAscq}, sgRead(program, plain).ascText).first;
    }
    // Compares two answers of the same program, so this test needs no table of the texts. Two
    // pairs sharing one text would not be told apart here.
    EXPECT_EQ(theirs.ascText, known->second) << "asc " << ourAsc << " ascq " << ourAscq;
  }
}
#endif

}  // namespace
