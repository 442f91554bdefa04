// The C++ face as a caller's strict build sees it: included with -I, not as
// a system header, compiled with the format and conversion warnings as
// errors, in every standard it promises. Every call is instantiated, since
// the warnings of a template only show where it is used.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#if defined(__has_include)
#if __has_include(<filesystem>)
#include <filesystem>
#endif
#endif

#include "errorlog.hpp"

namespace {

// Drive is scoped and one byte wide, so C++ gives it no conversion to int of its own; passing it
// to %x below works because the logger hands it on as an integer. Plain is unscoped and goes to
// %d.
enum class Drive : std::uint8_t { first = 1 };
enum Plain { kPlain = 7 };

// Statuses are or-ed and the enabled answer is added so that every result is used and none is
// dropped under strict warnings. The sum is no count of failures: a log that lets level 2 through
// adds 1 even when every call succeeds.
int use(const errorlog::Logger &log, const std::string &name, std::size_t count) {
  StatusCode result = ERRORLOG_OK;
  // To printf, "% d" is a conversion with a space flag; a text passed without arguments is logged
  // as it stands, so none is missing here.
  result |= log.info("100% done");
  result |= log.info(name);
  // substr(1) throws on an empty view, so name must hold at least one character; "consumer.log"
  // gives "onsumer.log".
  result |= log.info(std::string_view(name).substr(1));
  result |= log.info("LD %d of %s", 3, name.c_str());
  result |= log.info("%zu lines, %hhu%%, %ld, %lld, %x, %d, %p", count, static_cast<unsigned char>(50), 4L, 5LL,
                     Drive::first, kPlain, static_cast<const void *>(&log));
  // Each star takes an int before the value it shapes: 2 cuts "abc" to "ab", and 4 pads 1 to "
  // 1".
  result |= log.info("%.*s and %*d, %f %e %c", 2, "abc", 4, 1, 1.5f, 2.5, 'x');
  result |= log.info("%ls %jd %td %p %d", L"wide", std::intmax_t{1}, std::ptrdiff_t{2}, nullptr, true);
  result |= log.error(0x4030, "rebuild start on LD %d", 3);
  result |= log.error(0x4030, "cannot open LD 3");
  result |= log.error(0x4030, name);
  result |= log.systemError("open %s", name.c_str());
  result |= log.systemError("open");
  result |= log.systemError(std::string_view("open"));
  const unsigned char bytes[2] = {1, 2};
  result |= log.data(bytes, 2, "read %u bytes", 2u);
  result |= log.data(bytes, 2, "read");
  result |= log.data(bytes, 2, name);
  result |= log.info(ERRORLOG_FORMAT("checked %d"), 1);
  result |= log.error(1, ERRORLOG_FORMAT("checked"));
  return static_cast<int>(result) + (log.enabled(2) ? 1 : 0);
}

// What callers hold, passed as they hold it: sizes, unsigned levels, int
// codes, std::error_code, paths; no cast is needed under -Wconversion and
// -Wsign-conversion.
int held(const errorlog::Logger &log, const std::vector<unsigned char> &bytes, unsigned level, int code, long wide,
         const std::error_code &error) {
  StatusCode result = ERRORLOG_OK;
  result |= log.data(bytes.data(), bytes.size(), "read %zu bytes", bytes.size());
  result |= log.data(bytes.data(), bytes.size(), "read");
  result |= log.data(bytes.data(), code, "read");
  result |= log.error(code, "rebuild start on LD %d", code);
  // A long is taken where the line above gives an int: the code's type is a template parameter, so
  // each one is a separate instantiation with warnings of its own.
  result |= log.error(wide, "cannot open LD 3");
  result |= log.error(error, "open %s", "backup.log");
  result |= log.error(error, "open");
  result |= log.error(errorlog::Status::invalid_parameter, "bad level %u", level);
#if defined(__cpp_lib_span)
  result |= log.data(std::span(bytes), "read %zu bytes", bytes.size());
  result |= log.data(std::span(bytes), "read");
#endif
  const bool matched = error == errorlog::Status::invalid_parameter || error != errorlog::Status::ok;
  return static_cast<int>(result) + (log.enabled(level) ? 1 : 0) + (matched ? 1 : 0);
}

}  // namespace

int main() {
  const std::string path = "consumer.log";
  const errorlog::Logger log(errorlog::Options{}.file(path).level(3).module("consumer"));
  errorlog::Options named;
  // No file is named and the console is off, so raw instantiates the same calls without writing a
  // line.
  named.console(false).level(2).module(std::string_view("raw"));
  // The record points into the strings of named, which therefore has to stay alive and unchanged
  // until raw has been built from it.
  const ErrorHandlerOptions record = named.record();
  const errorlog::Logger raw(record);
  const std::error_code error = errorlog::make_error_code(ERRORLOG_INVALID_PARAMETER);
  const bool invalid = error == std::errc::invalid_argument && errorlog::status_of(error) == 1026u &&
                       errorlog::is_status_category(error.category());
  unsigned level = 3;
  // The later call wins, so the level ends at 2; the chain is there to instantiate level() for
  // unsigned and for std::size_t.
  errorlog::Options options = errorlog::Options{}.level(level).level(std::size_t{2});
#if defined(__cpp_lib_filesystem)
  options.file(std::filesystem::path("consumer.log"));
#endif
  const errorlog::Logger held_log(options);
  const std::vector<unsigned char> bytes = {1, 2, 3};
  return use(log, path, 2) + use(raw, path, 0) + held(held_log, bytes, level, 1026, 0x4030L, error) + (invalid ? 0 : 1);
}
