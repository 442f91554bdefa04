// errorlog: the C++ face of the C interface, header-only (C++17).
//
// Status codes travel as std::error_code in the "errorlog" category, whose
// messages are the library's descriptions, and compare with errorlog::Status
// and the portable std::errc conditions; errorlog::Options builds an options
// record, and a Logger owns a logging handle. Everything here is inline in
// the caller's code; the library exports nothing for it. The header
// compiles clean with -Wall -Wextra -Wpedantic -Wformat=2 -Wconversion
// -Wsign-conversion, and with Clang's -Wexit-time-destructors, as C++17 and
// as C++20.
#ifndef ERRORLOG_HPP
#define ERRORLOG_HPP

// One clear error for an older standard, rather than one for every use of a
// C++17 feature below.
#if defined(_MSVC_LANG)
#define ERRORLOG_HPP_STANDARD _MSVC_LANG
#else
#define ERRORLOG_HPP_STANDARD __cplusplus
#endif
#if ERRORLOG_HPP_STANDARD < 201703L
#error "errorlog.hpp needs C++17 or later (-std=c++17, /std:c++17); C callers include errorlog.h"
#else

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#if defined(__has_include)
#if __has_include(<filesystem>)
#include <filesystem>
#define ERRORLOG_HPP_FILESYSTEM 1
#endif
#if ERRORLOG_HPP_STANDARD >= 202002L && __has_include(<span>)
#include <span>
#endif
#endif

#include "errorlog.h"

// On ELF the category below is exported from every module that uses it,
// also from one built with -fvisibility=hidden, so that the dynamic linker
// can make one object of the copies; see status_category for when it can.
#if !defined(_WIN32) && !defined(__CYGWIN__) && (defined(__GNUC__) || defined(__clang__))
#define ERRORLOG_HPP_SHARED __attribute__((visibility("default")))
#else
#define ERRORLOG_HPP_SHARED
#endif

// ERRORLOG_CHECKS_FORMATS is 1 where every Logger format is checked against
// its arguments by this header when the caller is compiled: C++20 with
// consteval, as GCC and Clang 14 and later have it. Elsewhere it is 0, and
// the compiler's own printf check covers the Logger's calls as it covers
// the C calls; see Logger.
#if __cplusplus >= 202002L && \
    (defined(__cpp_consteval) || (defined(__clang__) && !defined(__apple_build_version__) && __clang_major__ >= 14))
#define ERRORLOG_CHECKS_FORMATS 1
#else
#define ERRORLOG_CHECKS_FORMATS 0
#endif

// The printf check of the Logger's C-style calls (ERRORLOG_CHECKS_FORMATS
// 0), counting the object as argument 1: GCC's and Clang's format
// attribute, or for Visual C++, which has none, the annotation its code
// analysis (/analyze) reads.
#if defined(__GNUC__) || defined(__clang__)
#define ERRORLOG_HPP_PRINTF(formatIndex, firstArgument) ERRORLOG_PRINTF(formatIndex, firstArgument)
#define ERRORLOG_HPP_FORMAT_PARAMETER
#elif defined(_MSC_VER) && defined(_Printf_format_string_)
#define ERRORLOG_HPP_PRINTF(formatIndex, firstArgument)
#define ERRORLOG_HPP_FORMAT_PARAMETER _Printf_format_string_
#else
#define ERRORLOG_HPP_PRINTF(formatIndex, firstArgument)
#define ERRORLOG_HPP_FORMAT_PARAMETER
#endif

namespace errorlog {

// ---- Status codes as std::error_code ---------------------------------------

// The codes the library itself returns, errorlog.h's named constants, as
// error conditions: `ec == errorlog::Status::invalid_parameter` holds for
// every std::error_code of value 1026 in the errorlog category, also one
// made in another module with its own copy of the category (see
// status_category), where comparing two std::error_code objects fails.
// Status::ok also matches success (value 0) in any category, as status_of
// says. They are conditions, not codes, for that reason: a condition is
// compared by the code's category, which knows its copies by name, while
// two codes compare by the address of their categories alone.
// errorlog::make_error_code(Status) makes the code itself.
enum class Status : StatusCode {
  ok = ERRORLOG_OK,
  out_of_memory = ERRORLOG_OUT_OF_MEMORY,
  operation_failed = ERRORLOG_OPERATION_FAILED,
  buffer_too_small = ERRORLOG_BUFFER_TOO_SMALL,
  not_implemented = ERRORLOG_NOT_IMPLEMENTED,
  path_too_long = ERRORLOG_PATH_TOO_LONG,
  invalid_parameter = ERRORLOG_INVALID_PARAMETER,
};

ERRORLOG_HPP_SHARED inline const std::error_category &status_category() noexcept;
inline bool is_status_category(const std::error_category &category) noexcept;

// The category of errorlog status codes. Its message for a value is the
// description getErrorDescription gives for the same code. The library's
// own failures map to the portable std::errc conditions, so
// `ec == std::errc::invalid_argument` holds for code 1026:
//   257 not_enough_memory, 263 no_buffer_space, 265 function_not_supported,
//   275 filename_too_long, 1026 invalid_argument.
// The portable conditions are known by their category's name too, so this
// holds also where each module has a C++ run-time of its own
// (-static-libstdc++) and so a std::generic_category() of its own. Every
// other code is a condition of this category alone.
class ERRORLOG_HPP_SHARED StatusCategory final : public std::error_category {
 public:
  const char *name() const noexcept override { return "errorlog"; }

  std::string message(int value) const override { return getErrorDescription(status(value)); }

  std::error_condition default_error_condition(int value) const noexcept override {
    switch (status(value)) {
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

  // Whether the code value of this category meets condition: a Status of
  // the same value, or the portable condition it maps to.
  bool equivalent(int value, const std::error_condition &condition) const noexcept override {
    if (is_status_category(condition.category())) return value == condition.value();
    const std::error_condition portable = default_error_condition(value);
    if (portable == condition) return true;
    // Another module's generic category, when modules do not share one
    // C++ run-time, is another object of the same name.
    return &portable.category() != this && portable.value() == condition.value() &&
           std::strcmp(portable.category().name(), condition.category().name()) == 0;
  }

  // Whether code meets the Status condition of this category: a code of
  // this category or a copy of it with the same value, or for Status::ok
  // success in any category.
  bool equivalent(const std::error_code &code, int condition) const noexcept override {
    if (is_status_category(code.category())) return code.value() == condition;
    return condition == 0 && code.value() == 0;
  }

 private:
  static StatusCode status(int value) noexcept { return static_cast<StatusCode>(static_cast<unsigned>(value)); }
};

// The category object. std::error_code compares categories by address, so
// every code made here refers to this one instance. It is made on first use
// and never destroyed, as the standard library's own categories are: a code
// kept by an object that is destroyed at exit still has its message.
//
// Where it lives. The function is inline, so every module (the program, a
// shared library, a plug-in) that uses it has a copy, and a code refers to
// the copy of the module that made it. On ELF (Linux) the copies are
// exported, also from modules built with -fvisibility=hidden, and the
// dynamic linker binds every module to the first copy in its lookup order:
// the program and the shared libraries it links at start-up then share one
// category. A plug-in loaded with dlopen shares it when the program exports
// its symbols (-rdynamic, or ENABLE_EXPORTS in CMake) and uses the category
// itself, or links a shared library that uses it (makes or compares its
// codes); a library that includes this header and never uses the category
// has no copy to share. A module keeps a copy of its own, whose codes
// compare unequal with == to the same codes made elsewhere, when it hides
// the copy: linked with a version script that makes what it does not list
// local (`local: *;`), or with -Bsymbolic, or loaded with dlopen by a
// program that shares none, and on Windows every DLL and program. Compare
// codes that may come from such a module with is_status_category, status_of
// or a Status condition, which know a copy by its name.
//
// What outlives what. The library exports its C functions alone, so the
// category cannot live in it: it lives in the module whose copy serves, and
// goes away with it. A std::error_code made by a plug-in's own copy refers
// into the plug-in, and using it after dlclose unloads the plug-in (its
// message, its category's name, a comparison) reads unmapped memory. Keep
// the plug-in loaded while its codes are in use, or carry codes out of it
// as values and make them again on this side:
//   const StatusCode value = errorlog::status_of(fromPlugin).value_or(ERRORLOG_OPERATION_FAILED);
//   dlclose(plugin);
//   const std::error_code kept = errorlog::make_error_code(value);
// A category that modules share is built by the first of them to use it,
// with that module's code (its virtual functions): a program that shares
// its category with plug-ins (it exports its symbols) builds it before the
// first dlopen, by calling errorlog::status_category() once at start, so
// that no plug-in's dlclose takes the category's code with it.
ERRORLOG_HPP_SHARED inline const std::error_category &status_category() noexcept {
  alignas(StatusCategory) static unsigned char storage[sizeof(StatusCategory)];
  static const StatusCategory *const category = ::new (static_cast<void *>(storage)) StatusCategory();
  return *category;
}

// Whether category is the errorlog category: this one's object, or a copy
// of it another module holds, known by its name "errorlog".
inline bool is_status_category(const std::error_category &category) noexcept {
  return &category == &status_category() || std::strcmp(category.name(), "errorlog") == 0;
}

// A status code as a std::error_code. Code 0 is success, as for any
// std::error_code; codes with bit 31 set keep their bits in the int value.
inline std::error_code make_error_code(StatusCode code) noexcept {
  return std::error_code(static_cast<int>(code), status_category());
}
inline std::error_code make_error_code(Status code) noexcept { return make_error_code(static_cast<StatusCode>(code)); }

// What `ec == errorlog::Status::...` compares with.
inline std::error_condition make_error_condition(Status code) noexcept {
  return std::error_condition(static_cast<int>(code), status_category());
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

namespace detail {

// Integers of any type compared by value, as std::cmp_less does in C++20.
template <typename A, typename B>
constexpr bool less(A a, B b) noexcept {
  if constexpr (std::is_signed_v<A> == std::is_signed_v<B>) {
    return a < b;
  } else if constexpr (std::is_signed_v<A>) {
    return a < 0 || static_cast<std::make_unsigned_t<A>>(a) < b;
  } else {
    return b >= 0 && a < static_cast<std::make_unsigned_t<B>>(b);
  }
}

template <typename T>
inline constexpr bool is_integer_v = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// value within [low, high], for integers of any type.
template <typename T, typename Low, typename High>
constexpr bool within(T value, Low low, High high) noexcept {
  return !less(value, low) && !less(high, value);
}

}  // namespace detail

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

#if defined(ERRORLOG_HPP_FILESYSTEM)
  // A std::filesystem::path, as the library opens it: on POSIX systems its
  // bytes as they stand; on Windows converted to the narrow (ANSI) code
  // page, as path::string() does, which allocates and throws
  // std::system_error for a character that code page cannot hold. Only a
  // path itself is taken here; strings keep the overloads above.
  template <typename Path, std::enable_if_t<std::is_same_v<Path, std::filesystem::path>, int> = 0>
  Options &file(const Path &path) & noexcept(std::is_same_v<typename Path::value_type, char>) {
    if constexpr (std::is_same_v<typename Path::value_type, char>) {
      return file(std::string_view(path.native()));
    } else {
      return file(std::string_view(path.string()));
    }
  }
  template <typename Path, std::enable_if_t<std::is_same_v<Path, std::filesystem::path>, int> = 0>
  Options &&file(const Path &path) && noexcept(std::is_same_v<typename Path::value_type, char>) {
    return std::move(file(path));
  }
#endif

  // 0 the creation line only, 1 errors, 2 info, 3 and up data dumps. Any
  // integer type will do; a level outside 0-255 is taken as the nearer end.
  template <typename Level, std::enable_if_t<detail::is_integer_v<Level>, int> = 0>
  Options &level(Level level) & noexcept {
    level_ = detail::less(level, 0) ? 0 : detail::less(255, level) ? 255 : static_cast<std::uint8_t>(level);
    return *this;
  }
  template <typename Level, std::enable_if_t<detail::is_integer_v<Level>, int> = 0>
  Options &&level(Level level) && noexcept {
    return std::move(this->level(level));
  }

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


// A lone text is logged as it stands, so a conversion in it is most likely
// an argument forgotten: "LD %d failed". This finds the first one. A '%'
// before a space, before a character no conversion starts with, or at the
// end is taken as a percent sign ("100% done", "50%)"), and "%%" is two of
// them, logged as such.
constexpr bool has_conversion(const char *text) noexcept {
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') {
      ++i;
      continue;
    }
    if (text[i + 1] == ' ') continue;
    if (check_format(text + i, nullptr, 0) == format_fault::missing_argument) return true;
  }
  return false;
}

inline void lone_text_has_a_conversion_pass_its_argument_or_a_view() noexcept {}

// What ERRORLOG_FORMAT makes: a type whose get() returns the format, so
// the format is known when the caller is compiled, in any standard.
struct literal_format {};

template <typename T>
inline constexpr bool is_literal_format_v = std::is_base_of_v<literal_format, T>;

// Arguments that the C-style calls cannot take through "..." as the
// compiler's printf check sees them: enums, which are passed as their
// underlying type, and nullptr, passed as a void pointer.
template <typename... Args>
inline constexpr bool needs_promotion_v = ((std::is_enum_v<Args> || std::is_null_pointer_v<Args>) || ...);

// How much of a std::string_view text is handed on. A line holds at most
// 255 characters, so a longer text is still cut by the library, which marks
// the cut, while a huge view is not read to its end.
inline constexpr std::size_t kTextLimit = 1024;

constexpr int text_length(std::string_view text) noexcept {
  return static_cast<int>(text.size() < kTextLimit ? text.size() : kTextLimit);
}

constexpr const char *text_data(std::string_view text) noexcept { return text.empty() ? "" : text.data(); }

// The status code of an error line, from whatever the caller holds: an
// integer of any type within 0 to 0xFFFFFFFF, a Status, or a
// std::error_code. A code of another category is no status code: it is
// logged as 261 ("operation failed"), its category's name and number
// added to the text. An integer out of range is no code at all, and the
// call logs nothing.
class code_argument {
 public:
  template <typename Code, std::enable_if_t<is_integer_v<Code>, int> = 0>
  constexpr code_argument(Code code) noexcept
      : code_(within(code, 0, std::numeric_limits<StatusCode>::max()) ? static_cast<StatusCode>(code) : 0),
        valid_(within(code, 0, std::numeric_limits<StatusCode>::max())) {}
  constexpr code_argument(Status code) noexcept
      : code_(static_cast<StatusCode>(code)) {}
  code_argument(const std::error_code &code) noexcept
      : code_(status_of(code).value_or(ERRORLOG_OPERATION_FAILED)) {
    if (!status_of(code)) {
      category_ = code.category().name();
      value_ = code.value();
    }
  }

  constexpr StatusCode code() const noexcept { return code_; }
  constexpr bool valid() const noexcept { return valid_; }
  // The name of the code's category when it is not the errorlog category,
  // else null; value() is then its number.
  constexpr const char *category() const noexcept { return category_; }
  constexpr int value() const noexcept { return value_; }

 private:
  StatusCode code_ = ERRORLOG_OK;
  bool valid_ = true;
  const char *category_ = nullptr;
  int value_ = 0;
};

// What an error line adds for a code of another category.
inline constexpr char kForeignSuffix[] = " (%s %d)";

// A format with kForeignSuffix after it, for the library to fill; a format
// too long for it goes without the suffix.
class suffixed_format {
 public:
  explicit suffixed_format(const char *format) noexcept {
    const std::size_t length = std::strlen(format);
    if (length + sizeof kForeignSuffix <= sizeof text_) {
      std::memcpy(text_, format, length);
      std::memcpy(text_ + length, kForeignSuffix, sizeof kForeignSuffix);
      fits_ = true;
    }
  }
  bool fits() const noexcept { return fits_; }
  const char *get() const noexcept { return text_; }

 private:
  char text_[512] = {};
  bool fits_ = false;
};

// The length of a data dump, from any integer type: 0 to 0xFFFFFFFF, the
// C call's limit. A longer or negative length is refused, and the call
// logs nothing: no part of a buffer is dumped as if it were the whole.
class length_argument {
 public:
  template <typename Length, std::enable_if_t<is_integer_v<Length>, int> = 0>
  constexpr length_argument(Length length) noexcept
      : length_(within(length, 0, std::numeric_limits<std::uint32_t>::max()) ? static_cast<std::uint32_t>(length) : 0),
        valid_(within(length, 0, std::numeric_limits<std::uint32_t>::max())) {}

  constexpr std::uint32_t get() const noexcept { return length_; }
  constexpr bool valid() const noexcept { return valid_; }

 private:
  std::uint32_t length_ = 0;
  bool valid_ = true;
};

#if ERRORLOG_CHECKS_FORMATS
// A lone text: a string literal (or constexpr text), checked when the
// caller is compiled for a conversion without its argument; a text known
// only at run time (a pointer, a char array that is not const, a
// std::string or std::string_view), taken as it stands.
class text_argument {
 public:
  template <std::size_t N>
  consteval text_argument(const char (&text)[N]) noexcept : text_(text) {
    if (has_conversion(text)) lone_text_has_a_conversion_pass_its_argument_or_a_view();
  }
  template <std::size_t N>
  constexpr text_argument(char (&text)[N]) noexcept : text_(text) {}
  template <typename Text, std::enable_if_t<std::is_same_v<Text, const char *> || std::is_same_v<Text, char *>, int> = 0>
  constexpr text_argument(Text text) noexcept : text_(text) {}
  template <typename View, std::enable_if_t<std::is_convertible_v<const View &, std::string_view> &&
                                                !std::is_array_v<View> && !std::is_pointer_v<View>,
                                            int> = 0>
  constexpr text_argument(const View &text) noexcept
      : view_(text), is_view_(true) {}

  constexpr bool is_view() const noexcept { return is_view_; }
  constexpr const char *text() const noexcept { return text_; }
  constexpr std::string_view view() const noexcept { return view_; }

 private:
  const char *text_ = nullptr;
  std::string_view view_;
  bool is_view_ = false;
};
#else
// The C-style calls format the caller's text here, since the C interface
// takes no va_list: into one line's worth of characters, which is all a
// line can hold, so the library still cuts a longer text and marks the
// cut. errno is kept for logSysErrMsg, which reads it afterwards. MinGW's
// C99-conforming formatter is the one the library uses there.
struct formatted_text {
  char text[256];
};

ERRORLOG_HPP_PRINTF(2, 0)
inline void format_text(formatted_text &to, const char *format, std::va_list arguments) noexcept {
  const int saved = errno;
  to.text[0] = '\0';
#if defined(__MINGW32__)
  __mingw_vsnprintf(to.text, sizeof to.text, format, arguments);
#else
  std::vsnprintf(to.text, sizeof to.text, format, arguments);
#endif
  to.text[sizeof to.text - 1] = '\0';
  errno = saved;
}
#endif

}  // namespace detail

// A printf format for arguments of the types Args. With
// ERRORLOG_CHECKS_FORMATS it is made only from a format the compiler can
// see (a string literal or a constexpr string) and checked against Args
// when the caller is compiled; a mismatch stops the caller's compilation
// with a call to a function that names the fault, such as
// errorlog::detail::argument_does_not_match_its_conversion. Without, any
// const char * will do and is not checked here. Either way a format written
// as ERRORLOG_FORMAT("...") is checked.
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
// The code of error() is what the caller holds: an integer of any type, a
// Status or a std::error_code (see detail::code_argument); the length of
// data() any integer type, or in C++20 a std::span gives both. Values out
// of the C calls' 32-bit range are refused with ERRORLOG_INVALID_PARAMETER
// and log nothing, never cut to fit.
//
// Arguments are numbers, enums (passed as their underlying type) and
// pointers; anything else, a std::string say, does not compile. Formats are
// checked when the caller is compiled, as the C compilers check the C
// calls:
// - C++20 (ERRORLOG_CHECKS_FORMATS): this header checks every format
//   against its arguments' types: "LD %s" with an int, a missing or extra
//   argument, "%ld" with an int, %n, or a format the compiler cannot see
//   does not compile. A lone literal text with a conversion in it,
//   log.info("LD %d failed"), does not compile either: it has most likely
//   lost its argument. Log "%d" as it stands with a std::string_view, or
//   write the percent sign before a space ("100% done").
// - C++17: the calls are C-style variadic functions carrying the compiler's
//   printf check (GCC's and Clang's format attribute), so -Wformat reports
//   what it reports for the C calls, "%s" with an int say, and
//   -Wformat-nonliteral a format it cannot see. The text is formatted in
//   the caller's code (see detail::format_text) and handed to the library.
//   A call with an enum or nullptr argument, which the printf check would
//   take for a mismatch, is passed on to the library unchecked instead:
//   cast an enum to its integer type to have it checked. A lone text is
//   legal with a conversion in it and logged as it stands, since C++17 has
//   no way to look into it. Visual C++ has no format check; its code
//   analysis (/analyze) reads the format parameter's annotation.
// - Either way a format written as ERRORLOG_FORMAT("LD %d") is checked by
//   this header, and a mismatch is otherwise undefined behaviour as in C.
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
  template <typename Level, std::enable_if_t<detail::is_integer_v<Level>, int> = 0>
  bool enabled(Level level) const noexcept {
    return handle_ != nullptr && writes_ && !detail::less(level_, level);
  }

#if ERRORLOG_CHECKS_FORMATS
  StatusCode info(detail::text_argument text) const noexcept {
    if (text.is_view()) return logInfoMsg(handle_, "%.*s", detail::text_length(text.view()), detail::text_data(text.view()));
    return logInfoMsg(handle_, "%s", text.text());
  }
  template <typename... Args>
  StatusCode info(format_string<Args...> format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logInfoMsg(handle_, format.get(), detail::promote(args)...);
  }

  StatusCode error(detail::code_argument code, detail::text_argument text) const noexcept {
    if (text.is_view()) return send_error(code, "%.*s", detail::text_length(text.view()), detail::text_data(text.view()));
    return send_error(code, "%s", text.text());
  }
  template <typename... Args>
  StatusCode error(detail::code_argument code, format_string<Args...> format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return send_error(code, format.get(), detail::promote(args)...);
  }

  // Reports the thread's last error value as it is when this is called.
  StatusCode systemError(detail::text_argument text) const noexcept {
    if (text.is_view()) {
      return logSysErrMsg(handle_, "%.*s", detail::text_length(text.view()), detail::text_data(text.view()));
    }
    return logSysErrMsg(handle_, "%s", text.text());
  }
  template <typename... Args>
  StatusCode systemError(format_string<Args...> format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logSysErrMsg(handle_, format.get(), detail::promote(args)...);
  }

  StatusCode data(const void *bytes, detail::length_argument length, detail::text_argument text) const noexcept {
    if (!length.valid()) return ERRORLOG_INVALID_PARAMETER;
    if (text.is_view()) {
      return logDataMsg(handle_, bytes, length.get(), "%.*s", detail::text_length(text.view()),
                        detail::text_data(text.view()));
    }
    return logDataMsg(handle_, bytes, length.get(), "%s", text.text());
  }
  template <typename... Args>
  StatusCode data(const void *bytes, detail::length_argument length, format_string<Args...> format,
                  Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    if (!length.valid()) return ERRORLOG_INVALID_PARAMETER;
    return logDataMsg(handle_, bytes, length.get(), format.get(), detail::promote(args)...);
  }
#if defined(__cpp_lib_span)
  // The bytes of a span, whatever its element type.
  template <typename T, std::size_t Extent>
  StatusCode data(std::span<T, Extent> bytes, detail::text_argument text) const noexcept {
    return data(static_cast<const void *>(bytes.data()), bytes.size_bytes(), text);
  }
  template <typename T, std::size_t Extent, typename First, typename... Args>
  StatusCode data(std::span<T, Extent> bytes, format_string<First, Args...> format, First first,
                  Args... args) const noexcept {
    static_assert(passable<First, Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    const detail::length_argument length(bytes.size_bytes());
    if (!length.valid()) return ERRORLOG_INVALID_PARAMETER;
    return logDataMsg(handle_, bytes.data(), length.get(), format.get(), detail::promote(first),
                      detail::promote(args)...);
  }
#endif
#else
  StatusCode info(const char *text) const noexcept { return logInfoMsg(handle_, "%s", text); }
  StatusCode info(std::string_view text) const noexcept {
    return logInfoMsg(handle_, "%.*s", detail::text_length(text), detail::text_data(text));
  }
  template <typename = void>
  ERRORLOG_HPP_PRINTF(2, 3)
  StatusCode info(ERRORLOG_HPP_FORMAT_PARAMETER const char *format, ...) const noexcept {
    detail::formatted_text text;
    std::va_list arguments;
    va_start(arguments, format);
    detail::format_text(text, format, arguments);
    va_end(arguments);
    return logInfoMsg(handle_, "%s", text.text);
  }
  template <typename... Args, std::enable_if_t<detail::needs_promotion_v<Args...>, int> = 0>
  StatusCode info(const char *format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logInfoMsg(handle_, format, detail::promote(args)...);
  }
  template <typename Format, typename... Args, std::enable_if_t<detail::is_literal_format_v<Format>, int> = 0>
  StatusCode info(Format format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logInfoMsg(handle_, format_string<Args...>(format).get(), detail::promote(args)...);
  }

  StatusCode error(detail::code_argument code, const char *text) const noexcept { return send_error(code, "%s", text); }
  StatusCode error(detail::code_argument code, std::string_view text) const noexcept {
    return send_error(code, "%.*s", detail::text_length(text), detail::text_data(text));
  }
  template <typename = void>
  ERRORLOG_HPP_PRINTF(3, 4)
  StatusCode error(detail::code_argument code, ERRORLOG_HPP_FORMAT_PARAMETER const char *format, ...) const noexcept {
    detail::formatted_text text;
    std::va_list arguments;
    va_start(arguments, format);
    detail::format_text(text, format, arguments);
    va_end(arguments);
    return send_error(code, "%s", text.text);
  }
  template <typename... Args, std::enable_if_t<detail::needs_promotion_v<Args...>, int> = 0>
  StatusCode error(detail::code_argument code, const char *format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return send_error(code, format, detail::promote(args)...);
  }
  template <typename Format, typename... Args, std::enable_if_t<detail::is_literal_format_v<Format>, int> = 0>
  StatusCode error(detail::code_argument code, Format format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return send_error(code, format_string<Args...>(format).get(), detail::promote(args)...);
  }

  // Reports the thread's last error value as it is when this is called.
  StatusCode systemError(const char *text) const noexcept { return logSysErrMsg(handle_, "%s", text); }
  StatusCode systemError(std::string_view text) const noexcept {
    return logSysErrMsg(handle_, "%.*s", detail::text_length(text), detail::text_data(text));
  }
  template <typename = void>
  ERRORLOG_HPP_PRINTF(2, 3)
  StatusCode systemError(ERRORLOG_HPP_FORMAT_PARAMETER const char *format, ...) const noexcept {
    detail::formatted_text text;
    std::va_list arguments;
    va_start(arguments, format);
    detail::format_text(text, format, arguments);
    va_end(arguments);
    return logSysErrMsg(handle_, "%s", text.text);
  }
  template <typename... Args, std::enable_if_t<detail::needs_promotion_v<Args...>, int> = 0>
  StatusCode systemError(const char *format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logSysErrMsg(handle_, format, detail::promote(args)...);
  }
  template <typename Format, typename... Args, std::enable_if_t<detail::is_literal_format_v<Format>, int> = 0>
  StatusCode systemError(Format format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    return logSysErrMsg(handle_, format_string<Args...>(format).get(), detail::promote(args)...);
  }

  StatusCode data(const void *bytes, detail::length_argument length, const char *text) const noexcept {
    if (!length.valid()) return ERRORLOG_INVALID_PARAMETER;
    return logDataMsg(handle_, bytes, length.get(), "%s", text);
  }
  StatusCode data(const void *bytes, detail::length_argument length, std::string_view text) const noexcept {
    if (!length.valid()) return ERRORLOG_INVALID_PARAMETER;
    return logDataMsg(handle_, bytes, length.get(), "%.*s", detail::text_length(text), detail::text_data(text));
  }
  template <typename = void>
  ERRORLOG_HPP_PRINTF(4, 5)
  StatusCode data(const void *bytes, detail::length_argument length, ERRORLOG_HPP_FORMAT_PARAMETER const char *format,
                  ...) const noexcept {
    if (!length.valid()) return ERRORLOG_INVALID_PARAMETER;
    detail::formatted_text text;
    std::va_list arguments;
    va_start(arguments, format);
    detail::format_text(text, format, arguments);
    va_end(arguments);
    return logDataMsg(handle_, bytes, length.get(), "%s", text.text);
  }
  template <typename... Args, std::enable_if_t<detail::needs_promotion_v<Args...>, int> = 0>
  StatusCode data(const void *bytes, detail::length_argument length, const char *format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    if (!length.valid()) return ERRORLOG_INVALID_PARAMETER;
    return logDataMsg(handle_, bytes, length.get(), format, detail::promote(args)...);
  }
  template <typename Format, typename... Args, std::enable_if_t<detail::is_literal_format_v<Format>, int> = 0>
  StatusCode data(const void *bytes, detail::length_argument length, Format format, Args... args) const noexcept {
    static_assert(passable<Args...>(), "pass numbers, enums or pointers (c_str() for a std::string)");
    if (!length.valid()) return ERRORLOG_INVALID_PARAMETER;
    return logDataMsg(handle_, bytes, length.get(), format_string<Args...>(format).get(), detail::promote(args)...);
  }
#endif

 private:
  template <typename... Args>
  static constexpr bool passable() noexcept {
    return ((detail::kind_of<Args>() != detail::kind::unsupported) && ...);
  }

  // An error line for code; a code of another category adds its category
  // and number to the text (see detail::code_argument).
  template <typename... Arguments>
  StatusCode send_error(const detail::code_argument &code, const char *format, Arguments... arguments) const noexcept {
    if (!code.valid()) return ERRORLOG_INVALID_PARAMETER;
    if (code.category() != nullptr) {
      const detail::suffixed_format suffixed(format);
      if (suffixed.fits()) return logErrMsg(handle_, code.code(), suffixed.get(), arguments..., code.category(), code.value());
    }
    return logErrMsg(handle_, code.code(), format, arguments...);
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

namespace std {
// errorlog::Status values are conditions that std::error_code compares with.
template <>
struct is_error_condition_enum<errorlog::Status> : true_type {};
}  // namespace std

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
#undef ERRORLOG_HPP_PRINTF
#undef ERRORLOG_HPP_FORMAT_PARAMETER
#undef ERRORLOG_HPP_STANDARD

#endif  // C++17 or later
#endif  // ERRORLOG_HPP
