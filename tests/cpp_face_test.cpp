// The C++ face: status codes as std::error_code, the options builder, and
// the Logger with its formats. Built as C++17, the oldest standard the
// header promises, and as C++20, where every format is checked when the
// caller is compiled.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "errorlog.hpp"
#include "support/capture.hpp"
#include "support/system.hpp"

namespace {

using namespace errorlog::test;

#if __cplusplus >= 202002L
// If the header fell back to unchecked formats under C++20, the calls below would still compile
// and their tests still pass; this stops the build instead.
static_assert(ERRORLOG_CHECKS_FORMATS == 1, "the compilers we build with check every format in C++20");
#endif

// ---- Status codes ------------------------------------------------------------

TEST(ErrorCategory, MessagesAreTheDescriptions) {
  // The last two codes have bit 31 set. std::error_code stores an int, so they are held as
  // negative numbers and must come back from status_of as the same unsigned values.
  for (StatusCode code : {0x0u, 0x4030u, 0x45885202u, 0x112u, 0x80000000u, 0xFFFFFFFFu}) {
    const std::error_code error = errorlog::make_error_code(code);
    // The left side is a std::string, so the texts are compared by content and not by address.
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
  // Both codes hold the number 2; the category alone makes them differ, so a status code is never
  // mistaken for an errno value of the same number.
  EXPECT_NE(errorlog::make_error_code(2), std::error_code(2, std::generic_category()));
}

// The library's own failures meet the portable conditions; every other code
// is a condition of the category alone and meets none of them.
TEST(ErrorCategory, LibraryCodesMeetThePortableConditions) {
  // An empty condition means that the code must match none of the portable conditions named in the
  // table.
  struct Case {
    StatusCode code;
    std::optional<std::errc> condition;
  };
  const Case cases[] = {
      {ERRORLOG_OUT_OF_MEMORY, std::errc::not_enough_memory},
      {ERRORLOG_BUFFER_TOO_SMALL, std::errc::no_buffer_space},
      {ERRORLOG_NOT_IMPLEMENTED, std::errc::function_not_supported},
      {ERRORLOG_PATH_TOO_LONG, std::errc::filename_too_long},
      {ERRORLOG_INVALID_PARAMETER, std::errc::invalid_argument},
      {ERRORLOG_OPERATION_FAILED, std::nullopt},
      {0x4030, std::nullopt},
      {0x45885202, std::nullopt},
      {2, std::nullopt},  // ENOENT's number, but not a system code here
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    const std::error_code error = errorlog::make_error_code(c.code);
    // Every code is held against every portable condition of the table, not just its own:
    // ERRORLOG_OUT_OF_MEMORY must equal not_enough_memory and must differ from no_buffer_space and
    // the rest. Rows without a condition are passed over as the right-hand side, since they have
    // nothing to compare with.
    for (const Case &other : cases) {
      if (other.condition) {
        EXPECT_EQ(error == *other.condition, c.condition == other.condition) << other.code;
      }
    }
    // A code without a portable counterpart maps to a condition with its own number in the
    // errorlog category, so it can still be compared there.
    if (!c.condition) {
      EXPECT_EQ(error.default_error_condition(),
                std::error_condition(static_cast<int>(c.code), errorlog::status_category()));
    }
  }
  EXPECT_TRUE(errorlog::make_error_code(ERRORLOG_INVALID_PARAMETER) == std::errc::invalid_argument);
}

// Another copy of the category, as a DLL that includes the header holds on
// Windows: == tells it apart, is_status_category and status_of do not.
// Codes of other categories are no status codes, but success is success.
TEST(ErrorCategory, StatusOfKnowsTheCategoryAndItsCopies) {
  // A foreign category which is given the number 1026 below, the value of
  // ERRORLOG_INVALID_PARAMETER, to show that the number alone does not make a status code.
  class OtherCategory final : public std::error_category {
   public:
    const char *name() const noexcept override { return "other"; }
    std::string message(int) const override { return "other"; }
  };
  // Standard categories are equal when they are the same object. This one has the errorlog name
  // but an address of its own, which stands in for the copy in another module without loading one.
  const errorlog::StatusCategory copy;
  const OtherCategory other;
  EXPECT_NE(std::error_code(0x4030, copy), errorlog::make_error_code(0x4030));

  // The two expectations are separate because they can disagree: a default std::error_code belongs
  // to the system category, so statusCategory is false, yet its value 0 still gives ERRORLOG_OK as
  // status.
  struct Case {
    const char *name;
    std::error_code error;
    bool statusCategory;
    std::optional<StatusCode> status;
  };
  const Case cases[] = {
      {"own", errorlog::make_error_code(0x4030), true, 0x4030u},
      {"own, bit 31", errorlog::make_error_code(0xFFFFFFFFu), true, 0xFFFFFFFFu},
      {"copy", std::error_code(0x4030, copy), true, 0x4030u},
      {"generic", std::error_code(ENOENT, std::generic_category()), false, std::nullopt},
      {"system", std::error_code(5, std::system_category()), false, std::nullopt},
      {"other", std::error_code(1026, other), false, std::nullopt},
      {"default", std::error_code(), false, ERRORLOG_OK},
      {"generic success", std::error_code(0, std::generic_category()), false, ERRORLOG_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorlog::is_status_category(c.error.category()), c.statusCategory);
    EXPECT_EQ(errorlog::status_of(c.error), c.status);
  }
  // status_of gives an optional, and an empty optional equals no value. A caller can therefore
  // compare directly with a status, without asking first whether there is one.
  EXPECT_TRUE(errorlog::status_of(errorlog::make_error_code(1026)) == ERRORLOG_INVALID_PARAMETER);
  EXPECT_FALSE(errorlog::status_of(std::error_code(1026, other)) == ERRORLOG_INVALID_PARAMETER);
}

// A Status is met by every code of its value in the errorlog category or a
// copy of it, and by no other; Status::ok by success in any category.
TEST(StatusCondition, MatchesCodesOfItsValueInAnyCopyOfTheCategory) {
  using errorlog::Status;
  const errorlog::StatusCategory copy;
  // Seven statuses meet nine codes, which makes 63 pairs. The first seven codes stand in the same
  // order as the statuses and match one each; 0x4030 and 0x80000000 have no Status and must match
  // none.
  constexpr Status statuses[] = {Status::ok,           Status::out_of_memory,   Status::operation_failed,
                                 Status::buffer_too_small, Status::not_implemented, Status::path_too_long,
                                 Status::invalid_parameter};
  const StatusCode codes[] = {ERRORLOG_OK,          ERRORLOG_OUT_OF_MEMORY,   ERRORLOG_OPERATION_FAILED,
                              ERRORLOG_BUFFER_TOO_SMALL, ERRORLOG_NOT_IMPLEMENTED, ERRORLOG_PATH_TOO_LONG,
                              ERRORLOG_INVALID_PARAMETER, 0x4030,              0x80000000u};
  for (const Status status : statuses) {
    for (const StatusCode code : codes) {
      SCOPED_TRACE(testing::Message() << static_cast<StatusCode>(status) << " against " << code);
      const bool same = static_cast<StatusCode>(status) == code;
      EXPECT_EQ(errorlog::make_error_code(code) == status, same);
      // The same comparison with the code in a second category object: the result must not depend
      // on which copy made the code.
      EXPECT_EQ(std::error_code(static_cast<int>(code), copy) == status, same);
      EXPECT_EQ(errorlog::make_error_code(code) != status, !same);
    }
    // make_error_code takes a Status as well as a plain StatusCode, and both must give the same
    // category and value.
    EXPECT_EQ(errorlog::make_error_code(status), errorlog::make_error_code(static_cast<StatusCode>(status)));
  }
  EXPECT_TRUE(std::error_code() == Status::ok);
  EXPECT_TRUE(std::error_code(0, std::generic_category()) == Status::ok);
  // EINVAL and Status::invalid_parameter both meet std::errc::invalid_argument, but that does not
  // make them equal to each other: a Status asks for an errorlog code, not for a shared portable
  // meaning.
  EXPECT_FALSE(std::error_code(EINVAL, std::generic_category()) == Status::invalid_parameter);
  EXPECT_FALSE(std::error_code(1026, std::system_category()) == Status::invalid_parameter);
  // The portable conditions still hold beside the Status ones.
  EXPECT_TRUE(errorlog::make_error_code(Status::invalid_parameter) == std::errc::invalid_argument);
  EXPECT_TRUE(std::error_code(1026, copy) == std::errc::invalid_argument);
}

// ---- Options -----------------------------------------------------------------

TEST(Options, StartsAllZeroAndSetsWhatItIsTold) {
  const errorlog::Options none;
  const ErrorHandlerOptions noneRecord = none.record();
  const ErrorHandlerOptions zero{};
  // Comparing raw bytes also covers the fields that no later check names, so a field added to the
  // record must start at zero in the builder too.
  EXPECT_EQ(std::memcmp(&noneRecord, &zero, sizeof zero), 0);

  const TempDir dir;
  const std::string path = dir.file("options.log");
  const errorlog::Options options = errorlog::Options{}.console().file(path).level(3).module("backup");
  const ErrorHandlerOptions all = options.record();
  EXPECT_EQ(all.logToConsole, 1);
  EXPECT_EQ(all.logToFile, 1);
  EXPECT_EQ(all.logLevel, 3);
  EXPECT_EQ(all.logToAux1 + all.logToAux2 + all.reserved1 + all.logSizeLimit, 0);
  EXPECT_STREQ(all.logFilePath, path.c_str());
  EXPECT_STREQ(all.moduleName, "backup");

  errorlog::Options changed = options;
  // Passing nullptr to file() has to clear the switch as well as the path; otherwise the record
  // would ask for a file and name none.
  changed.console(false).file(nullptr).module(nullptr);
  const ErrorHandlerOptions undone = changed.record();
  EXPECT_EQ(undone.logToConsole, 0);
  EXPECT_EQ(undone.logToFile, 0);
  EXPECT_EQ(undone.logFilePath, nullptr);
  EXPECT_EQ(undone.moduleName, nullptr);

  // Out-of-range levels are clamped to 0 or 255. Keeping just the low byte would turn 256 into 0,
  // which silences the log, and 1000 into 232.
  const struct {
    int given, kept;
  } levels[] = {{-1, 0}, {0, 0}, {2, 2}, {255, 255}, {256, 255}, {1000, 255}};
  for (const auto &level : levels) {
    changed.level(level.given);
    EXPECT_EQ(changed.record().logLevel, level.kept) << level.given;
  }
  // Levels of other integer types are compared by value, never cut to fit.
  EXPECT_EQ(changed.level(300u).record().logLevel, 255);
  // Cut to 32 bits this value would be 3, a valid level, so the comparison has to happen in the
  // wide type. The braces refuse narrowing, so the line needs a std::size_t of 64 bits to compile.
  EXPECT_EQ(changed.level(std::size_t{0x100000003}).record().logLevel, 255);
  EXPECT_EQ(changed.level(std::numeric_limits<long long>::min()).record().logLevel, 0);
  EXPECT_EQ(changed.level(static_cast<unsigned char>(3)).record().logLevel, 3);
}

// The builder copies its texts, so temporaries may feed it, copies of it
// stand alone, and a path stays too long when it is.
TEST(Options, KeepsItsOwnTexts) {
  errorlog::Options options;
  // Both temporaries are gone at the end of this statement, so the checks below read valid text
  // only if the builder has copied it.
  options.file(std::string("from-a-temporary.log")).module(std::string("temporary-module"));
  // The copy is taken before the original changes. If it shared storage with the original, or its
  // record pointed into the original's strings, it would show "changed.log" below.
  const errorlog::Options copy = options;
  options.file("changed.log").module("changed");
  EXPECT_STREQ(copy.record().logFilePath, "from-a-temporary.log");
  // A module name is kept to its first eight characters, so "temporary-module" becomes "temporar".
  EXPECT_STREQ(copy.record().moduleName, "temporar");
  EXPECT_STREQ(options.record().logFilePath, "changed.log");

  const std::string_view view = "part.log and more";
  // The view ends after eight characters, where the buffer goes on with a space and not a NUL. A
  // builder that copied up to the NUL would keep "part.log and more".
  options.file(view.substr(0, 8));
  EXPECT_STREQ(options.record().logFilePath, "part.log");

  const std::string longest(255, 'p');
  options.file(longest);
  EXPECT_EQ(options.record().logFilePath, longest);
  // An overlong path is cut to 256 characters, one more than the longest valid path of 255. That
  // bounds what is stored and still leaves the path too long, so creating a Logger fails instead
  // of opening a file with a shortened name.
  options.file(std::string(4096, 'p'));
  EXPECT_EQ(std::strlen(options.record().logFilePath), 256u);
  const errorlog::Logger tooLong(errorlog::Options{}.file(std::string(256, 'p')));
  EXPECT_EQ(tooLong.status(), ERRORLOG_PATH_TOO_LONG);

  const std::filesystem::path path = std::filesystem::path("logs") / "path.log";
  options.file(path);
  EXPECT_EQ(options.record().logFilePath, path.string());
}

// ---- Logger ------------------------------------------------------------------

errorlog::Options fileOptions(const std::string &path) {
  // The module name has to agree with the one messagesIn passes on, and level 3 lets the info and
  // data lines of these tests through. The builder keeps its own copy of path.
  return errorlog::Options{}.file(path).level(3).module("cpp");
}

// The messages of the lines a Logger made from fileOptions wrote to path.
std::vector<std::string> messagesIn(const std::string &path) { return messagesOf(readFile(path), "cpp"); }

// The messages before, then those of a syserr message (prefix and the
// system's text for error, as systemErrorLines has them), then after.
std::vector<std::string> aroundSystemText(std::vector<std::string> before, const std::string &prefix, int error,
                                          const std::vector<std::string> &after) {
  // The system's text arrives as a list of lines whose number depends on the system, so tests
  // splice it in here and take its size instead of counting on one line.
  const std::vector<std::string> systemText = systemErrorLines(prefix, error);
  before.insert(before.end(), systemText.begin(), systemText.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

// A log file of its own for each test, in a fresh directory.
class LoggerFile : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared. path_ is made from dir_, so dir_ has
  // to stay first.
  TempDir dir_;
  std::string path_ = dir_.file("cpp.log");
};

TEST_F(LoggerFile, PassesThroughToEveryKindOfLine) {
  {
    // The inner block ends the Logger's life before the file is read back; the tests below follow
    // the same pattern.
    const errorlog::Logger log(fileOptions(path_));
    ASSERT_TRUE(log);
    ASSERT_EQ(log.status(), ERRORLOG_OK);
    // Read as a format, "% a" would be a floating-point conversion with a space flag and would
    // fetch an argument that was never passed.
    EXPECT_EQ(log.info("100% as it stands"), ERRORLOG_OK);
    EXPECT_EQ(log.info("ld %d of %s", 3, "array"), ERRORLOG_OK);
    EXPECT_EQ(log.error(0x4030, "cannot open LD %d", 3), ERRORLOG_OK);
    // The error value belongs to the thread and later calls may change it, so it is set directly
    // before the call that reports it.
    setSystemError(2);
    EXPECT_EQ(log.systemError("open"), ERRORLOG_OK);
    const unsigned char bytes[2] = {0xab, 0xcd};
    EXPECT_EQ(log.data(bytes, 2, "read"), ERRORLOG_OK);
  }
  // One data call gives two lines: the text with the length, then a dump that starts with the
  // range of offsets, 0000-0001 for two bytes.
  EXPECT_EQ(messagesIn(path_), aroundSystemText({"Error Log started", "100% as it stands", "ld 3 of array",
                                                 "ERR cannot open LD 3 - (0x4030) logical drive not found"},
                                                "ERR open - syserr: (2) ", 2,
                                                {"read (DATA length 2)", "0000-0001: ab cd"}));
}

// A std::string_view is text as it stands, up to its length: it needs no
// NUL, its % signs are no conversions, and a long one is cut like any text.
TEST_F(LoggerFile, LogsViewsAsTheyStand) {
  const char buffer[] = "100% of LD 3|not this";
  // Twelve characters reach exactly to the 3 in "100% of LD 3". If the length were ignored, "|not
  // this" would show up in the log.
  const std::string_view view(buffer, 12);
  const std::string text = "a std::string, 50%";
  {
    const errorlog::Logger log(fileOptions(path_));
    EXPECT_EQ(log.info(view), ERRORLOG_OK);
    EXPECT_EQ(log.info(text), ERRORLOG_OK);
    // A default view has a null pointer and length 0. It must give a line with an empty message,
    // which is the "" in the expected list, and not be refused.
    EXPECT_EQ(log.info(std::string_view()), ERRORLOG_OK);
    EXPECT_EQ(log.error(1026, view), ERRORLOG_OK);
    setSystemError(2);
    EXPECT_EQ(log.systemError(view.substr(0, 4)), ERRORLOG_OK);
    // The view is the text while the first two bytes of the same buffer are the data: the
    // characters 1 and 0, dumped as 31 30.
    EXPECT_EQ(log.data(buffer, 2, view), ERRORLOG_OK);
    EXPECT_EQ(log.info(std::string(5000, 'v')), ERRORLOG_OK);
  }
  const std::vector<std::string> expected =
      aroundSystemText({"Error Log started", "100% of LD 3", "a std::string, 50%", "",
                        "ERR 100% of LD 3 - (0x402) invalid parameter"},
                       "ERR 100% - syserr: (2) ", 2, {"100% of LD 3 (DATA length 2)", "0000-0001: 31 30"});
  const std::vector<std::string> messages = messagesIn(path_);
  // The one extra message is the cut text of 5000 characters, checked by its shape below. The size
  // must be asserted first, since the next line steps back from the end.
  ASSERT_EQ(messages.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.end() - 1), expected);
  const std::vector<std::string> lines = splitLines(readFile(path_));
  ASSERT_FALSE(lines.empty());
  // The limit of 255 counts the whole line with its date, module and thread prefix, so the text
  // itself gets less; the last three characters are the dots that mark the cut.
  EXPECT_EQ(lines.back().size(), 255u);
  EXPECT_EQ(lines.back().substr(lines.back().size() - 6), "vvv...");
}

// The two enums differ in their underlying type: Drive, one byte wide, is read with %d after
// promotion to int, while Plain is a long and needs %ld.
enum class Drive : std::uint8_t { second = 2 };
enum Plain : long { kPlain = -7 };

// Every kind of argument reaches the C call as "..." needs it: small
// integers, bool and enums promoted, float as double, nullptr as a pointer.
TEST_F(LoggerFile, PassesEveryKindOfArgument) {
  int object = 0;
  {
    const errorlog::Logger log(fileOptions(path_));
    log.info("%hhd %hd %d %ld %lld", static_cast<signed char>(-1), static_cast<short>(-2), -3, -4L, -5LL);
    log.info("%hhu %hu %u %lu %llu %x %X %o", static_cast<unsigned char>(255), static_cast<unsigned short>(2), 3u,
             4ul, 5ull, 0xabu, 0xcdu, 8u);
    log.info("%zu %td %jd %ju", std::size_t{6}, std::ptrdiff_t{-7}, std::intmax_t{8}, std::uintmax_t{9});
    // Drive::second, true and 'A' all arrive as int and print as 2, 1 and 65, while kPlain stays a
    // long and prints as -7.
    log.info("%d %d %d %ld %c", Drive::second, true, 'A', kPlain, 'z');
    log.info("%.2f %e %g %#.1f %5.1f|%-6.2f|", 1.5f, 2.5, 0.25, 3.0, 4.0, 5.0);
    log.info("%s %5s|%-5s|%.2s %ls", "text", "ab", "cd", "efg", L"wide");
    // Stars take their ints from the argument list in order: width 4 for 1, width 3 left-aligned
    // for 2, precision 2 for "abc", then width 6 and precision 2 for 1.0, which gives "  1.00".
    log.info("%*d|%-*d|%.*s|%*.*f", 4, 1, 3, 2, 2, "abc", 6, 2, 1.0);
    // With an argument present the text is a format, so each doubled percent sign prints as one:
    // "100% of 3%".
    log.info("100%% of %d%%", 3);
    log.info("%+d % d %#x %#o %05d", 1, 2, 255u, 8u, 42);
    log.info("%p %p", static_cast<const void *>(&object), nullptr);
#if !defined(_WIN32)
    // The format check refuses %Lf on Windows, so this call and its expected line are both left
    // out there; the two conditions must stay in step.
    log.info("%.1Lf", 2.5L);
#endif
    log.error(0x4030, ERRORLOG_FORMAT("checked in %s"), "every standard");
    // ERRORLOG_FORMAT makes the text a format even without arguments, so %% is reduced to a single
    // sign. The same literal passed bare would keep both.
    log.info(ERRORLOG_FORMAT("checked, no arguments, 100%%"));
  }
  char pointers[64];
  // How %p prints, a null pointer above all, is up to the C library, so the expected text comes
  // from the same library instead of being written out.
  std::snprintf(pointers, sizeof pointers, "%p %p", static_cast<const void *>(&object), static_cast<void *>(nullptr));
  std::vector<std::string> expected = {
      "Error Log started",
      "-1 -2 -3 -4 -5",
      "255 2 3 4 5 ab CD 10",
      "6 -7 8 9",
      "2 1 65 -7 z",
      "1.50 2.500000e+00 0.25 3.0   4.0|5.00  |",
      "text    ab|cd   |ef wide",
      "   1|2  |ab|  1.00",
      "100% of 3%",
      "+1  2 0xff 010 00042",
      pointers,
  };
#if !defined(_WIN32)
  expected.push_back("2.5");
#endif
  expected.insert(expected.end(), {"ERR checked in every standard - (0x4030) logical drive not found",
                                   "checked, no arguments, 100%"});
  EXPECT_EQ(messagesIn(path_), expected);
}

// error() takes the code as the caller holds it. A code of another category
// is no status code: it is logged as 261 with its category and number.
TEST_F(LoggerFile, ErrorTakesTheCodeAsCallersHoldIt) {
  // A number the errorlog category did not make: its line must name the foreign category and
  // value, "(generic 2)", and must not look 2 up as a status.
  const std::error_code missing(ENOENT, std::generic_category());
  {
    const errorlog::Logger log(fileOptions(path_));
    const int code = 1026;
    EXPECT_EQ(log.error(code, "int %d", code), ERRORLOG_OK);
    // This value does not fit a 32-bit int but does fit an unsigned 32-bit code, so it is accepted
    // and logged as 0xffffffff.
    EXPECT_EQ(log.error(std::int64_t{0xFFFFFFFF}, "wide"), ERRORLOG_OK);
    EXPECT_EQ(log.error(errorlog::Status::path_too_long, "status"), ERRORLOG_OK);
    EXPECT_EQ(log.error(errorlog::make_error_code(0x4030), "code %s", "LD 3"), ERRORLOG_OK);
    // A default code lies in the system category, but success counts as success in any category,
    // so it is logged as 0x0 and not as a foreign failure.
    EXPECT_EQ(log.error(std::error_code(), "success"), ERRORLOG_OK);
    // The same foreign code goes through a format with arguments, a lone literal and a view. In
    // each form the category note follows the finished text, and the percent sign of the view
    // stays as it is.
    EXPECT_EQ(log.error(missing, "open %s", "a.log"), ERRORLOG_OK);
    EXPECT_EQ(log.error(missing, "open"), ERRORLOG_OK);
    EXPECT_EQ(log.error(missing, std::string_view("open b.log, 100%")), ERRORLOG_OK);
  }
  const std::string failed = " - (0x105) operation failed. Usually due to some system error";
  EXPECT_EQ(messagesIn(path_), (std::vector<std::string>{
                                   "Error Log started",
                                   "ERR int 1026 - (0x402) invalid parameter",
                                   "ERR wide - (0xffffffff) request is pending",
                                   "ERR status - (0x113) the file path is too long",
                                   "ERR code LD 3 - (0x4030) logical drive not found",
                                   "ERR success - (0x0) no error",
                                   "ERR open a.log (generic 2)" + failed,
                                   "ERR open (generic 2)" + failed,
                                   "ERR open b.log, 100% (generic 2)" + failed,
                               }));
}

// A code or a length beyond the C calls' 32 bits is refused, never cut to
// fit: the call logs nothing and says so.
TEST_F(LoggerFile, RefusesValuesTheCCallsCannotTake) {
  const unsigned char bytes[2] = {1, 2};
  {
    const errorlog::Logger log(fileOptions(path_));
    // The calls run while the table is being filled, in the order of its rows, and only their
    // results are checked afterwards.
    struct Case {
      const char *name;
      StatusCode result;
    };
    // Cut to 32 bits, each value would pass for a valid one: -1 becomes 0xffffffff, 0x100000000
    // becomes 0, which is success as a code and an empty dump as a length, and 0x100000002 becomes
    // 2, the true size of the buffer.
    const Case cases[] = {
        {"negative code", log.error(-1, "lost %d", 1)},
        {"code of 33 bits", log.error(std::uint64_t{0x100000000}, "lost")},
        {"negative length", log.data(bytes, -2, "lost %d", 2)},
        {"length of 33 bits", log.data(bytes, std::uint64_t{0x100000000}, "lost")},
        {"length of 33 bits, a view", log.data(bytes, std::uint64_t{0x100000002}, std::string_view("lost"))},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.result, ERRORLOG_INVALID_PARAMETER);
    }
    // A valid call after the refusals shows that the Logger still works. Its lines are the only
    // ones expected after the start line, so a refused call that wrote anything would fail the
    // comparison below.
    EXPECT_EQ(log.data(bytes, std::size_t{2}, "kept %zu", std::size_t{2}), ERRORLOG_OK);
  }
  EXPECT_EQ(messagesIn(path_),
            (std::vector<std::string>{"Error Log started", "kept 2 (DATA length 2)", "0000-0001: 01 02"}));
}

// A formatted text is cut as any text is, and formatting it leaves the
// thread's error value for the system error line.
TEST_F(LoggerFile, FormattedTextsAreCutAndKeepTheErrorValue) {
  const std::string longText(5000, 'f');
  {
    const errorlog::Logger log(fileOptions(path_));
    // The format is expanded between this line and the reading of the error value, so the value 2
    // in the log shows that formatting did not disturb it.
    setSystemError(2);
    EXPECT_EQ(log.systemError("open %s", "c.log"), ERRORLOG_OK);
    EXPECT_EQ(log.info("%s", longText.c_str()), ERRORLOG_OK);
  }
  const std::vector<std::string> messages = messagesIn(path_);
  // The two extra messages are the start line and the cut text at the end; what lies between them
  // is the system error message, however many lines it takes.
  ASSERT_EQ(messages.size(), systemErrorLines("ERR open c.log - syserr: (2) ", 2).size() + 2);
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.end() - 1),
            aroundSystemText({"Error Log started"}, "ERR open c.log - syserr: (2) ", 2, {}));
  const std::vector<std::string> lines = splitLines(readFile(path_));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().size(), 255u);
  EXPECT_EQ(lines.back().substr(lines.back().size() - 6), "fff...");
}

#if defined(__cpp_lib_span)
TEST_F(LoggerFile, DumpsTheBytesOfASpan) {
  // A length in a dump counts bytes, not elements: two 16-bit words are 4 bytes, and first(1) is
  // 2. The expected order 01 02 03 04 is that of a little-endian machine.
  const std::uint16_t words[2] = {0x0201, 0x0403};
  {
    const errorlog::Logger log(fileOptions(path_));
    EXPECT_EQ(log.data(std::span(words), "words"), ERRORLOG_OK);
    EXPECT_EQ(log.data(std::span(words).first(1), "%d word", 1), ERRORLOG_OK);
  }
  EXPECT_EQ(messagesIn(path_), (std::vector<std::string>{"Error Log started", "words (DATA length 4)",
                                                         "0000-0003: 01 02 03 04", "1 word (DATA length 2)",
                                                         "0000-0001: 01 02"}));
}
#endif

TEST_F(LoggerFile, MovesItsHandle) {
  errorlog::Logger first(fileOptions(path_));
  ASSERT_TRUE(first);
  errorlog::Logger second(std::move(first));
  // A Logger that was moved from holds no handle: it tests false, is enabled for no level, and
  // answers a log call with ERRORLOG_INVALID_PARAMETER instead of failing harder.
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  EXPECT_FALSE(first.enabled(1));
  EXPECT_TRUE(second.enabled(3));
  EXPECT_EQ(first.info("gone"), ERRORLOG_INVALID_PARAMETER);
  EXPECT_EQ(second.info("here"), ERRORLOG_OK);
  // third starts from an all-zero record and so has no output; enabled(3) can become true below
  // only because the assignment brings in the handle made for the file.
  errorlog::Logger third(ErrorHandlerOptions{});
  third = std::move(second);
  EXPECT_TRUE(third);
  EXPECT_FALSE(second);
  EXPECT_TRUE(third.enabled(3));
}

TEST(Logger, ReportsAFailedCreation) {
  const std::string tooLong(300, 'x');
  // The C record is filled by hand here to pass the full 300 characters, where the builder would
  // have shortened the path first.
  ErrorHandlerOptions options{};
  options.logToFile = 1;
  options.logLevel = 3;
  options.logFilePath = tooLong.c_str();
  const errorlog::Logger log(options);
  EXPECT_FALSE(log);
  EXPECT_EQ(log.status(), ERRORLOG_PATH_TOO_LONG);
  EXPECT_FALSE(log.enabled(1));
  // After a failed creation the calls report an invalid parameter, since there is no handle; the
  // reason for the failure stays available from status().
  EXPECT_EQ(log.error(1, "nowhere"), ERRORLOG_INVALID_PARAMETER);
}

// enabled(level) says whether a line of that level would be written: an
// output that writes (console or file, each switch exactly 1) and a level
// that lets the line through.
TEST_F(LoggerFile, EnabledWhenALineWouldBeWritten) {
  // The record points at the characters of path_, so the records in the table stay valid as long
  // as the fixture's path is not changed.
  auto record = [this](std::uint8_t console, std::uint8_t file, std::uint8_t aux, std::uint8_t level) {
    ErrorHandlerOptions options{};
    options.logToConsole = console;
    options.logToFile = file;
    options.logToAux1 = aux;
    options.logLevel = level;
    options.logFilePath = path_.c_str();
    return options;
  };
  // A file switch without a path is not a failed creation: the Logger tests true below, yet no
  // level is enabled because there is nowhere to write.
  ErrorHandlerOptions fileWithoutPath = record(0, 1, 0, 3);
  fileWithoutPath.logFilePath = nullptr;
  struct Case {
    const char *name;
    ErrorHandlerOptions options;
    bool expected[4];  // for levels 0 to 3
  };
  // Level 0 still lets lines of level 0 through, so that row begins with true. The rows with no
  // output, aux only or switches of 2 show that a high level does not help without a console or
  // file switch of exactly 1.
  const Case cases[] = {
      {"file, level 3", record(0, 1, 0, 3), {true, true, true, true}},
      {"file, level 2", record(0, 1, 0, 2), {true, true, true, false}},
      {"file, level 1", record(0, 1, 0, 1), {true, true, false, false}},
      {"file, level 0", record(0, 1, 0, 0), {true, false, false, false}},
      {"console, level 2", record(1, 0, 0, 2), {true, true, true, false}},
      {"no output, level 3", record(0, 0, 0, 3), {false, false, false, false}},
      {"aux output only", record(0, 0, 1, 3), {false, false, false, false}},
      {"switch bytes of 2", record(2, 2, 0, 3), {false, false, false, false}},
      {"file without a path", fileWithoutPath, {false, false, false, false}},
      {"level 255", record(0, 1, 0, 255), {true, true, true, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const errorlog::Logger log(c.options);
    ASSERT_TRUE(log);
    for (int level = 0; level <= 3; ++level) EXPECT_EQ(log.enabled(level), c.expected[level]) << level;
  }
  // The builder must lead to the same answers as a record filled by hand, checked on both sides of
  // the limit at level 2.
  const errorlog::Logger built(errorlog::Options{}.file(path_).level(2));
  EXPECT_TRUE(built.enabled(2));
  EXPECT_FALSE(built.enabled(3));
}

// ---- The format check --------------------------------------------------------

using errorlog::detail::format_fault;
using errorlog::detail::kind;
using errorlog::detail::kind_of;

// What each argument type is once it has passed through "...".
static_assert(kind_of<char>() == kind::int_ && kind_of<unsigned short>() == kind::int_ && kind_of<bool>() == kind::int_);
// Signed and unsigned types share a kind, so the check tells widths apart but not signs. An enum
// takes the kind of its underlying type: Drive becomes an int, Plain a long.
static_assert(kind_of<unsigned>() == kind::int_ && kind_of<Drive>() == kind::int_ && kind_of<Plain>() == kind::long_);
static_assert(kind_of<long>() == kind::long_ && kind_of<unsigned long long>() == kind::long_long);
static_assert(kind_of<float>() == kind::double_ && kind_of<long double>() == kind::long_double);
static_assert(kind_of<const char *>() == kind::text && kind_of<char *>() == kind::text);
// Only pointers to char and wchar_t count as text. A pointer to unsigned char is a plain pointer,
// so it fits %p but is refused for %s.
static_assert(kind_of<const wchar_t *>() == kind::wide_text && kind_of<const unsigned char *>() == kind::pointer);
static_assert(kind_of<void *>() == kind::pointer && kind_of<std::nullptr_t>() == kind::pointer);
// Class types and function pointers have no kind a conversion could read. A std::string has to be
// passed through c_str(), or alone as the whole text.
static_assert(kind_of<void (*)()>() == kind::unsupported && kind_of<std::string>() == kind::unsupported);
static_assert(kind_of<std::string_view>() == kind::unsupported);
// The check runs when the caller is compiled.
static_assert(errorlog::detail::check_format<int, const char *>("LD %d of %s") == format_fault::none);
// A mismatch is an ordinary return value of a constant expression, so both the passing and the
// failing result can be asserted here without breaking the build.
static_assert(errorlog::detail::check_format<int>("LD %s") == format_fault::wrong_argument);

TEST(FormatCheck, ReadsFormatsAsC99Does) {
  constexpr kind i = kind::int_, l = kind::long_, ll = kind::long_long, d = kind::double_, ld = kind::long_double,
                 s = kind::text, ws = kind::wide_text, p = kind::pointer, bad = kind::unsupported;
  constexpr format_fault none = format_fault::none, unsupported = format_fault::unsupported_conversion,
                         missing = format_fault::missing_argument, extra = format_fault::extra_argument,
                         wrong = format_fault::wrong_argument;
  // kinds lists the arguments in the order they are passed, with an entry of its own for each int
  // that a star reads.
  struct Case {
    const char *format;
    std::vector<kind> kinds;
    format_fault expected;
  };
  // Kinds must match exactly, so %d refuses a long even where both have the same size. A star
  // comes first: "%*d" with one int is missing_argument, because the star takes it and d is left
  // without, and with a long first it is wrong_argument. %p accepts text pointers, but %s does not
  // accept a plain pointer.
  const Case cases[] = {
      // Conversions and the arguments they read.
      {"LD %d", {i}, none},
      {"LD %s", {i}, wrong},
      {"%i %u %o %x %X", {i, i, i, i, i}, none},
      {"%hhd %hd %hhx %hu", {i, i, i, i}, none},
      {"%ld %lu", {l, l}, none},
      {"%lld %llx", {ll, ll}, none},
      {"%ld", {i}, wrong},
      {"%d", {l}, wrong},
      {"%lld", {l}, wrong},
      {"%zu %zd", {kind_of<std::size_t>(), kind_of<std::size_t>()}, none},
      {"%jd %ju %td", {kind_of<std::intmax_t>(), kind_of<std::uintmax_t>(), kind_of<std::ptrdiff_t>()}, none},
      {"%f %F %e %E %g %G %a %A", {d, d, d, d, d, d, d, d}, none},
      {"%lf %lg", {d, d}, none},
      {"%f", {ld}, wrong},
      {"%f", {i}, wrong},
      {"%d", {d}, wrong},
#if defined(_WIN32)
      {"%Lf", {ld}, unsupported},
#else
      {"%Lf %Lg", {ld, ld}, none},
      {"%Lf", {d}, wrong},
#endif
      {"%c %lc", {i, kind_of<std::wint_t>()}, none},
      {"%s %ls", {s, ws}, none},
      {"%s", {ws}, wrong},
      {"%s", {p}, wrong},
      {"%ls", {s}, wrong},
      {"%p %p %p", {p, s, ws}, none},
      {"%p", {i}, wrong},
      // Flags, width and precision, '*' reading an int.
      {"%-+ #010.3x", {i}, none},
      {"%#o %#x %#f %#g", {i, i, d, d}, none},
      {"%12.4f %-5s %.0s %.d", {d, s, s, i}, none},
      {"%*d %.*s %*.*f", {i, i, i, s, i, i, d}, none},
      {"%*d", {l, i}, wrong},
      {"%.*s", {s}, wrong},
      {"%*d", {i}, missing},
      // Percent signs.
      {"100%%", {}, none},
      {"100%% of %d%%", {i}, none},
      {"%%d", {}, none},
      // Arguments against conversions.
      {"%d %d", {i}, missing},
      {"%d", {}, missing},
      {"%d", {i, i}, extra},
      {"no conversions", {i}, extra},
      {"%d", {bad}, format_fault::unsupported_argument},
      // Refused: malformed, unknown, %n, argument numbers, what C99 leaves
      // undefined, and length modifiers a conversion does not take.
      {"%", {}, unsupported},
      {"LD %", {i}, unsupported},
      {"%y", {i}, unsupported},
      {"%n", {p}, unsupported},
      {"%1$d", {i}, unsupported},
      {"%'d", {i}, unsupported},
      {"%#d", {i}, unsupported},
      {"%#s", {s}, unsupported},
      {"%05s", {s}, unsupported},
      {"%0c", {i}, unsupported},
      {"%.2c", {i}, unsupported},
      {"%.2p", {p}, unsupported},
      {"%#p", {p}, unsupported},
      {"%Ld", {ll}, unsupported},
      {"%hf", {d}, unsupported},
      {"%zf", {d}, unsupported},
      {"%hs", {s}, unsupported},
      {"%llc", {i}, unsupported},
      {"%lp", {p}, unsupported},
      {"%I64d", {ll}, unsupported},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    // The function that the static_asserts above evaluate is called here at run time with a list
    // and its size. Rows without arguments pass a size of 0, and their data pointer may then be
    // null.
    EXPECT_EQ(errorlog::detail::check_format(c.format, c.kinds.data(), c.kinds.size()), c.expected);
  }
}

// A lone literal text with a conversion in it has most likely lost its
// argument (C++20 refuses it); a percent sign in prose does not count.
TEST(FormatCheck, FindsConversionsInLoneTexts) {
  // A percent sign followed by a space is taken as prose, though C would read "% d" as a
  // conversion. The last row shows that the search goes on after such a sign and still finds the
  // %d behind it.
  const struct {
    const char *text;
    bool conversion;
  } cases[] = {
      {"LD %d failed", true},
      {"%s", true},
      {"at %-5.2f", true},
      {"%*d", true},
      {"%lu left", true},
      {"no percent sign", false},
      {"100% done", false},
      {"100%", false},
      {"50%) and 20%, 30%.", false},
      {"100%% and %%d", false},
      {"%y is no conversion", false},
      {"100% done, LD %d failed", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(errorlog::detail::has_conversion(c.text), c.conversion);
  }
}

}  // namespace
