// errorlog: the C++ face of the C interface, header-only (C++17).
//
// Status codes travel as std::error_code in the "errorlog" category, whose
// messages are the library's descriptions; errorlog::Options builds an
// options record, and a Logger owns a logging handle. Everything here is
// inline in the caller's code; the library exports nothing for it. The
// header compiles clean with -Wall -Wextra -Wpedantic -Wformat=2
// -Wconversion, as C++17 and as C++20.
#ifndef ERRORLOG_HPP
#define ERRORLOG_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "errorlog.h"

// On ELF the category below must be one object in the whole process, also
// when a shared object including this header hides its symbols
// (-fvisibility=hidden): default visibility lets the dynamic linker merge
// every copy into one. Windows has no such merging; see is_status_category.
#if !defined(_WIN32) && !defined(__CYGWIN__) && (defined(__GNUC__) || defined(__clang__))
#define ERRORLOG_HPP_SHARED __attribute__((visibility("default")))
#else
#define ERRORLOG_HPP_SHARED
#endif

// ERRORLOG_CHECKS_FORMATS is 1 where every Logger format is checked against
// its arguments when the caller is compiled: C++20 with consteval, as GCC
// and Clang 14 and later have it. Elsewhere it is 0 and only formats
// written with ERRORLOG_FORMAT are checked; see Logger.
#if __cplusplus >= 202002L && \
    (defined(__cpp_consteval) || (defined(__clang__) && !defined(__apple_build_version__) && __clang_major__ >= 14))
#define ERRORLOG_CHECKS_FORMATS 1
#else
#define ERRORLOG_CHECKS_FORMATS 0
#endif

namespace errorlog {

// ---- Status codes as std::error_code ---------------------------------------

// The category of errorlog status codes. Its message for a value is the
// description getErrorDescription gives for the same code. The library's
// own failures map to the portable std::errc conditions, so
// `ec == std::errc::invalid_argument` holds for code 1026:
//   257 not_enough_memory, 263 no_buffer_space, 265 function_not_supported,
//   275 filename_too_long, 1026 invalid_argument.
// Every other code is a condition of this category alone.
class StatusCategory final : public std::error_category {
 public:
  const char *name() const noexcept override { return "errorlog"; }

  std::string message(int value) const override {
    return getErrorDescription(static_cast<StatusCode>(static_cast<unsigned>(value)));
  }

  std::error_condition default_error_condition(int value) const noexcept override {
    switch (static_cast<StatusCode>(static_cast<unsigned>(value))) {
      case ERRORLOG_OUT_OF_MEMORY:
        return std::make_error_condition(std::errc::not_enough_memory);
      case ERRORLOG_BUFFER_TOO_SMALL:
        return std::make_error_condition(std::errc::no_buffer_space);
      case ERRORLOG_NOT_IMPLEMENTED:
        return std::make_error_condition(std::errc::function_not_supported);
      case ERRORLOG_PATH_TOO_LONG:
        return std::make_error_condition(std::errc::filename_too_long);
      case ERRORLOG_INVALID_PARAMETER:
        return std::make_error_condition(std::errc::invalid_argument);
      default:
        return std::error_condition(value, *this);
    }
  }
};

// The category object. std::error_code compares categories by address, so
// every code made here refers to this one instance.
//
// On ELF (Linux) it is one object for the program and every shared object
// it links, whatever their visibility settings. A plug-in loaded with
// dlopen shares it too when the program exports its dynamic symbols
// (-rdynamic, or ENABLE_EXPORTS in CMake) or links a shared library that
// includes this header; otherwise the plug-in keeps a copy of its own.
// On Windows every DLL and program that includes this header has its own
// copy, so codes made in another DLL compare unequal with ==; compare them
// with is_status_category or status_of instead, which work everywhere.
ERRORLOG_HPP_SHARED inline const std::error_category &status_category() noexcept {
  static const StatusCategory category;
  return category;
}

// Whether category is the errorlog category: this one's object, or a copy
// of it another DLL holds, known by its name "errorlog".
inline bool is_status_category(const std::error_category &category) noexcept {
  return &category == &status_category() || std::strcmp(category.name(), "errorlog") == 0;
}

// A status code as a std::error_code. Code 0 is success, as for any
// std::error_code; codes with bit 31 set keep their bits in the int value.
inline std::error_code make_error_code(StatusCode code) noexcept {
  return std::error_code(static_cast<int>(code), status_category());
}

// The status code error carries: its value when its category is the
// errorlog category (is_status_category), ERRORLOG_OK for success (value 0)
// in any category, such as a default std::error_code, and no value for
// another category's error, whose number means something else:
//   if (errorlog::status_of(ec) == ERRORLOG_INVALID_PARAMETER) ...
inline std::optional<StatusCode> status_of(const std::error_code &error) noexcept {
  if (is_status_category(error.category())) return static_cast<StatusCode>(static_cast<unsigned>(error.value()));
  if (error.value() == 0) return ERRORLOG_OK;
  return std::nullopt;
}

// ---- Options ---------------------------------------------------------------

// Builds an options record step by step, every step optional:
//   errorlog::Logger log(errorlog::Options{}.console().file(path).level(3).module("backup"));
// It starts as the all-zero record (no output, level 0, tag "NONAME") and
// keeps its own copy of the path and the module name, so they may be
// temporaries: nothing here points at the caller's strings. The record it
// gives points into it instead, so it is asked of a named Options only
// (record() of a temporary does not compile).
class Options {
 public:
  // Lines go to standard output.
  Options &console(bool on = true) & noexcept {
    console_ = on;
    return *this;
  }
  Options &&console(bool on = true) && noexcept { return std::move(console(on)); }

  // Lines are appended to the file at path; a null path turns file output
  // off. A path longer than 255 characters stays too long, and the handle's
  // creation fails with 275 as it does for the record.
  Options &file(const char *path) & noexcept {
    if (path == nullptr) {
      file_ = false;
      return *this;
    }
    return file(std::string_view(path));
  }
  Options &file(std::string_view path) & noexcept {
    file_ = true;
    copy(path_, path, kPathLimit + 1);
    return *this;
  }
  Options &&file(const char *path) && noexcept { return std::move(file(path)); }
  Options &&file(std::string_view path) && noexcept { return std::move(file(path)); }

  // 0 the creation line only, 1 errors, 2 info, 3 and up data dumps; a
  // level outside 0-255 is taken as the nearer end.
  Options &level(int level) & noexcept {
    level_ = static_cast<std::uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
    return *this;
  }
  Options &&level(int level) && noexcept { return std::move(this->level(level)); }

  // The tag of every line, cut to 8 characters; a null name is "NONAME".
  Options &module(const char *name) & noexcept {
    if (name == nullptr) {
      has_module_ = false;
      return *this;
    }
    return module(std::string_view(name));
  }
  Options &module(std::string_view name) & noexcept {
    has_module_ = true;
    copy(module_, name, kModuleLimit);
    return *this;
  }
  Options &&module(const char *name) && noexcept { return std::move(module(name)); }
  Options &&module(std::string_view name) && noexcept { return std::move(module(name)); }

  // The record for createErrorHandler. Its strings point into this
  // Options, so it is good while this object lives and is not changed.
  ErrorHandlerOptions record() const & noexcept {
    ErrorHandlerOptions options{};
    options.logToConsole = static_cast<std::uint8_t>(console_);
    options.logToFile = static_cast<std::uint8_t>(file_);
    options.logLevel = level_;
    options.logFilePath = file_ ? path_ : nullptr;
    options.moduleName = has_module_ ? module_ : nullptr;
    return options;
  }
  ErrorHandlerOptions record() const && = delete;

 private:
  static constexpr std::size_t kPathLimit = 255;
  static constexpr std::size_t kModuleLimit = 8;

  static void copy(char *to, std::string_view from, std::size_t limit) noexcept {
    const std::size_t length = from.size() < limit ? from.size() : limit;
    for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
    to[length] = '\0';
  }

  bool console_ = false;
  bool file_ = false;
  bool has_module_ = false;
  std::uint8_t level_ = 0;
  // One character more than the library takes, so a path that is too
  // long is still too long when copied.
  char path_[kPathLimit + 2] = {};
  char module_[kModuleLimit + 1] = {};
};

// ---- Checked formats -------------------------------------------------------

namespace detail {

template <typename T>
struct identity {
  using type = T;
};
template <typename T>
using identity_t = typename identity<T>::type;

// An argument as it travels through "...": enums as their underlying type,
// bool, char and short as int, float as double, nullptr as a void pointer.
template <typename T>
constexpr auto promote(T value) noexcept {
  if constexpr (std::is_enum_v<T>) {
    return promote(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return static_cast<int>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return +value;
  } else if constexpr (std::is_same_v<T, float>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_null_pointer_v<T>) {
    return static_cast<const void *>(value);
  } else {
    return value;
  }
}

// What a conversion reads, and what an argument is once promoted. Integers
// of one size match whatever their signedness, as for the C compilers'
// format checks.
enum class kind : unsigned char { int_, long_, long_long, double_, long_double, text, wide_text, pointer, unsupported };

template <typename T>
constexpr kind kind_of() noexcept {
  if constexpr (!std::is_arithmetic_v<T> && !std::is_enum_v<T> && !std::is_pointer_v<T> &&
                !std::is_null_pointer_v<T>) {
    return kind::unsupported;
  } else {
    using P = decltype(promote(std::declval<T>()));
    if constexpr (std::is_integral_v<P>) {
      using U = std::make_unsigned_t<P>;
      if constexpr (std::is_same_v<U, unsigned int>) return kind::int_;
      if constexpr (std::is_same_v<U, unsigned long>) return kind::long_;
      if constexpr (std::is_same_v<U, unsigned long long>) return kind::long_long;
      return kind::unsupported;
    } else if constexpr (std::is_same_v<P, double>) {
      return kind::double_;
    } else if constexpr (std::is_same_v<P, long double>) {
      return kind::long_double;
    } else if constexpr (std::is_pointer_v<P>) {
      using Pointee = std::remove_cv_t<std::remove_pointer_t<P>>;
      if constexpr (std::is_same_v<Pointee, char>) return kind::text;
      if constexpr (std::is_same_v<Pointee, wchar_t>) return kind::wide_text;
      if constexpr (std::is_object_v<Pointee> || std::is_void_v<Pointee>) return kind::pointer;
      return kind::unsupported;  // a function pointer is no "void *"
    } else {
      return kind::unsupported;
    }
  }
}

enum class format_fault : unsigned char {
  none,
  unsupported_conversion,  // malformed, unknown, undefined in C99, or %n
  missing_argument,
  extra_argument,
  wrong_argument,
  unsupported_argument,  // neither a number, an enum nor an object pointer
};

// Reads the arguments in order as the conversions ask for them.
class argument_reader {
 public:
  constexpr argument_reader(const kind *kinds, std::size_t count) noexcept : kinds_(kinds), count_(count) {}

  constexpr format_fault take(kind wanted) noexcept {
    if (next_ == count_) return format_fault::missing_argument;
    const kind given = kinds_[next_++];
    if (given == kind::unsupported) return format_fault::unsupported_argument;
    if (given == wanted || (wanted == kind::pointer && (given == kind::text || given == kind::wide_text))) {
      return format_fault::none;
    }
    return format_fault::wrong_argument;
  }

  constexpr bool all_taken() const noexcept { return next_ == count_; }

 private:
  const kind *kinds_;
  std::size_t count_;
  std::size_t next_ = 0;
};

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Checks a C99 printf format against the kinds of its arguments: flags,
// width and precision (digits or '*', which takes an int), the length
// modifiers hh h l ll j z t L, and the conversions d i o u x X f F e E g G
// a A c s p and %%. Refused: %n, argument numbers (%1$d), and what C99
// leaves undefined ('#' with d, i, u, c, s, p; '0' with c, s, p; a
// precision with c or p; a length modifier a conversion does not take).
// On Windows the L modifier is refused too, since the library does not
// carry it out there.
constexpr format_fault check_format(const char *format, const kind *kinds, std::size_t count) noexcept {
  argument_reader arguments(kinds, count);
  for (std::size_t i = 0; format[i] != '\0'; ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (format[i] == '%') continue;

    bool alternate = false, zero = false, precision = false;
    for (;; ++i) {
      const char c = format[i];
      if (c == '#') {
        alternate = true;
      } else if (c == '0') {
        zero = true;
      } else if (c != '-' && c != '+' && c != ' ') {
        break;
      }
    }
    if (format[i] == '*') {
      if (const format_fault fault = arguments.take(kind::int_); fault != format_fault::none) return fault;
      ++i;
    } else {
      while (is_digit(format[i])) ++i;
    }
    if (format[i] == '.') {
      precision = true;
      ++i;
      if (format[i] == '*') {
        if (const format_fault fault = arguments.take(kind::int_); fault != format_fault::none) return fault;
        ++i;
      } else {
        while (is_digit(format[i])) ++i;
      }
    }

    enum class length { none, hh, h, l, ll, j, z, t, L } size = length::none;
    switch (format[i]) {
      case 'h':
        size = format[i + 1] == 'h' ? length::hh : length::h;
        break;
      case 'l':
        size = format[i + 1] == 'l' ? length::ll : length::l;
        break;
      case 'j':
        size = length::j;
        break;
      case 'z':
        size = length::z;
        break;
      case 't':
        size = length::t;
        break;
      case 'L':
        size = length::L;
        break;
      default:
        break;
    }
    if (size == length::hh || size == length::ll) {
      i += 2;
    } else if (size != length::none) {
      ++i;
    }

    kind wanted = kind::unsupported;
    switch (format[i]) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        const char c = format[i];
        if (alternate && c != 'o' && c != 'x' && c != 'X') return format_fault::unsupported_conversion;
        switch (size) {
          case length::none:
          case length::hh:
          case length::h:
            wanted = kind::int_;
            break;
          case length::l:
            wanted = kind::long_;
            break;
          case length::ll:
            wanted = kind::long_long;
            break;
          case length::j:
            wanted = kind_of<std::intmax_t>();
            break;
          case length::z:
            wanted = kind_of<std::size_t>();
            break;
          case length::t:
            wanted = kind_of<std::ptrdiff_t>();
            break;
          case length::L:
            return format_fault::unsupported_conversion;
        }
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (size == length::none || size == length::l) {
          wanted = kind::double_;
        } else if (size == length::L) {
#if defined(_WIN32)
          return format_fault::unsupported_conversion;
#else
          wanted = kind::long_double;
#endif
        } else {
          return format_fault::unsupported_conversion;
        }
        break;
      case 'c':
      case 's':
        if (alternate || zero || (format[i] == 'c' && precision)) return format_fault::unsupported_conversion;
        if (size == length::none) {
          wanted = format[i] == 'c' ? kind::int_ : kind::text;
        } else if (size == length::l) {
          wanted = format[i] == 'c' ? kind_of<std::wint_t>() : kind::wide_text;
        } else {
          return format_fault::unsupported_conversion;
        }
        break;
      case 'p':
        if (alternate || zero || precision || size != length::none) return format_fault::unsupported_conversion;
        wanted = kind::pointer;
        break;
      default:  // %n, an argument number, an unknown letter or the end
        return format_fault::unsupported_conversion;
    }
    if (const format_fault fault = arguments.take(wanted); fault != format_fault::none) return fault;
  }
  return arguments.all_taken() ? format_fault::none : format_fault::extra_argument;
}

template <typename... Args>
constexpr format_fault check_format(const char *format) noexcept {
  // One entry more than the arguments, so the array is never empty.
  constexpr kind kinds[] = {kind_of<Args>()..., kind::unsupported};
  return check_format(format, kinds, sizeof...(Args));
}

// A failed check calls one of these, which are not constexpr: the caller's
// compilation stops there, and the function's name says what is wrong.
inline void format_has_an_unsupported_conversion() noexcept {}
inline void format_needs_more_arguments() noexcept {}
inline void format_has_fewer_conversions_than_arguments() noexcept {}
inline void argument_does_not_match_its_conversion() noexcept {}
inline void argument_is_not_a_number_enum_or_pointer() noexcept {}

constexpr bool report(format_fault fault) noexcept {
  switch (fault) {
    case format_fault::none:
      break;
    case format_fault::unsupported_conversion:
      format_has_an_unsupported_conversion();
      break;
    case format_fault::missing_argument:
      format_needs_more_arguments();
      break;
    case format_fault::extra_argument:
      format_has_fewer_conversions_than_arguments();
      break;
    case format_fault::wrong_argument:
      argument_does_not_match_its_conversion();
      break;
    case format_fault::unsupported_argument:
      argument_is_not_a_number_enum_or_pointer();
      break;
  }
  return true;
}

// What ERRORLOG_FORMAT makes: a type whose get() returns the format, so
// the format is known when the caller is compiled, in any standard.
struct literal_format {};

template <typename T>
inline constexpr bool is_literal_format_v = std::is_base_of_v<literal_format, T>;

// How much of a std::string_view text is handed on. A line holds at most
// 255 characters, so a longer text is still cut by the library, which marks
// the cut, while a huge view is not read to its end.
inline constexpr std::size_t kTextLimit = 1024;

constexpr int text_length(std::string_view text) noexcept {
  return static_cast<int>(text.size() < kTextLimit ? text.size() : kTextLimit);
}

constexpr const char *text_data(std::string_view text) noexcept { return text.empty() ? "" : text.data(); }

}  // namespace detail

// A printf format for arguments of the types Args. With
// ERRORLOG_CHECKS_FORMATS it is made only from a format the compiler can
// see (a string literal or a constexpr string) and checked against Args
// when the caller is compiled; a mismatch stops the caller's compilation
// with a call to a function that names the fault, such as
// errorlog::detail::argument_does_not_match_its_conversion. Without, any
// const char * will do and is not checked. Either way a format written as
// ERRORLOG_FORMAT("...") is checked.
template <typename... Args>
class basic_format_string {
 public:
#if ERRORLOG_CHECKS_FORMATS
  consteval basic_format_string(const char *format) noexcept : format_(format) {
    detail::report(detail::check_format<Args...>(format));
  }
#else
  constexpr basic_format_string(const char *format) noexcept : format_(format) {}
#endif

  template <typename Format, std::enable_if_t<detail::is_literal_format_v<Format>, int> = 0>
  constexpr basic_format_string(Format) noexcept : format_(Format::get()) {
    constexpr bool checked = detail::report(detail::check_format<Args...>(Format::get()));
    static_cast<void>(checked);
  }

  constexpr const char *get() const noexcept { return format_; }

 private:
  const char *format_;
};

// The format parameter of the Logger calls; Args are deduced from the
// arguments alone.
template <typename... Args>
using format_string = basic_format_string<detail::identity_t<Args>...>;

// ---- Logger ----------------------------------------------------------------

// The logging calls hand the caller's format, already checked where it can
// be, to the C functions: not a literal any more, which -Wformat-nonliteral
// and -Wformat-security would otherwise report in the caller's build.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif

// Owns one logging handle: created from an options record, destroyed with
// the Logger. Move-only; a moved-from Logger holds no handle and its calls
// return ERRORLOG_INVALID_PARAMETER.
//
// Each call takes either a lone text, logged as it stands ("100%" stays
// "100%"; a std::string_view needs no NUL after it and is logged up to its
// length, or to a NUL inside it, where any text ends), or a printf format
// with at least one argument:
//   log.error(code, "rebuild start on LD %d", ld);
//   log.info(name);                          // a lone text
// Arguments are numbers, enums (passed as their underlying type) and
// pointers; anything else, a std::string say, does not compile. In C++20
// (ERRORLOG_CHECKS_FORMATS) the format is checked against the arguments'
// types when the caller is compiled, as the C compilers check the C calls:
// "LD %s" with an int, a missing or extra argument, "%ld" with an int, or a
// format the compiler cannot see does not compile. Before C++20 only a
// format written as ERRORLOG_FORMAT("LD %d") is checked so; a plain format
// is passed on unchecked, and a mismatch is undefined behaviour as in C.
class Logger {
 public:
  explicit Logger(const ErrorHandlerOptions &options) noexcept
      : status_(createErrorHandler(&handle_, &options)),
        level_(options.logLevel),
        writes_(options.logToConsole == 1 || (options.logToFile == 1 && options.logFilePath != nullptr)) {}
  explicit Logger(const Options &options) noexcept : Logger(options.record()) {}
  ~Logger() { destroyErrorHandler(&handle_); }

  Logger(Logger &&other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)),
        status_(other.status_),
        level_(other.level_),
        writes_(other.writes_) {}
  Logger &operator=(Logger &&other) noexcept {
    if (this != &other) {
      destroyErrorHandler(&handle_);
      handle_ = std::exchange(other.handle_, nullptr);
      status_ = other.status_;
      level_ = other.level_;
      writes_ = other.writes_;
    }
    return *this;
  }
  Logger(const Logger &) = delete;
  Logger &operator=(const Logger &) = delete;

  // What createErrorHandler returned; the Logger is usable when it is 0.
  StatusCode status() const noexcept { return status_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }
  ErrorHandler handle() const noexcept { return handle_; }

  // Whether a line of this level (1 errors, 2 info, 3 data dumps) would be
  // written: the Logger has a handle, console or file output is on, and
  // its level lets the line through. Callers test it to skip work that
  // only a written line needs.
  bool enabled(int level) const noexcept { return handle_ != nullptr && writes_ && level <= level_; }

  StatusCode info(const char *text) const noexcept { return logInfoMsg(handle_, "%s", text); }
  StatusCode info(std::string_view text) const noexcept {
    return logInfoMsg(handle_, "%.*s", detail::text_length(text), detail::text_data(text));
  }
  template <typename... Args>
  StatusCode info(format_string<Args...> format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logInfoMsg(handle_, format.get(), detail::promote(args)...);
  }

  StatusCode error(StatusCode code, const char *text) const noexcept { return logErrMsg(handle_, code, "%s", text); }
  StatusCode error(StatusCode code, std::string_view text) const noexcept {
    return logErrMsg(handle_, code, "%.*s", detail::text_length(text), detail::text_data(text));
  }
  template <typename... Args>
  StatusCode error(StatusCode code, format_string<Args...> format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logErrMsg(handle_, code, format.get(), detail::promote(args)...);
  }

  // Reports the thread's last error value as it is when this is called.
  StatusCode systemError(const char *text) const noexcept { return logSysErrMsg(handle_, "%s", text); }
  StatusCode systemError(std::string_view text) const noexcept {
    return logSysErrMsg(handle_, "%.*s", detail::text_length(text), detail::text_data(text));
  }
  template <typename... Args>
  StatusCode systemError(format_string<Args...> format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logSysErrMsg(handle_, format.get(), detail::promote(args)...);
  }

  StatusCode data(const void *bytes, uint32_t length, const char *text) const noexcept {
    return logDataMsg(handle_, bytes, length, "%s", text);
  }
  StatusCode data(const void *bytes, uint32_t length, std::string_view text) const noexcept {
    return logDataMsg(handle_, bytes, length, "%.*s", detail::text_length(text), detail::text_data(text));
  }
  template <typename... Args>
  StatusCode data(const void *bytes, uint32_t length, format_string<Args...> format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logDataMsg(handle_, bytes, length, format.get(), detail::promote(args)...);
  }

 private:
  template <typename... Args>
  static constexpr bool passable() noexcept {
    return ((detail::kind_of<Args>() != detail::kind::unsupported) && ...);
  }

  ErrorHandler handle_ = nullptr;
  StatusCode status_ = ERRORLOG_OK;
  std::uint8_t level_ = 0;
  bool writes_ = false;
};

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace errorlog

// A printf format that is checked against the call's arguments when the
// caller is compiled, in C++17 as in C++20. It is always a format, also
// without arguments:
//   log.error(code, ERRORLOG_FORMAT("rebuild start on LD %d"), ld);
#define ERRORLOG_FORMAT(format)                                             \
  [] {                                                                      \
    struct errorlog_literal_format : ::errorlog::detail::literal_format {   \
      static constexpr const char *get() noexcept { return format; }        \
    };                                                                      \
    return errorlog_literal_format{};                                       \
  }()

#undef ERRORLOG_HPP_SHARED

#endif  // ERRORLOG_HPP
