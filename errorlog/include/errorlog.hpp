// errorlog: the C++ face of the C interface, header-only (C++17).
//
// Status codes travel as std::error_code in the "errorlog" category, whose
// messages are the library's descriptions, and a Logger owns a logging
// handle. Everything here is inline in the caller's code; the library
// exports nothing for it.
#ifndef ERRORLOG_HPP
#define ERRORLOG_HPP

#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "errorlog.h"

namespace errorlog {

// The category of errorlog status codes. Its message for a value is the
// description getErrorDescription gives for the same code.
class StatusCategory final : public std::error_category {
 public:
  const char *name() const noexcept override { return "errorlog"; }

  std::string message(int value) const override {
    return getErrorDescription(static_cast<StatusCode>(static_cast<unsigned>(value)));
  }
};

// The category object. std::error_code compares categories by address, so
// every code made here refers to this one instance.
inline const std::error_category &status_category() noexcept {
  static const StatusCategory category;
  return category;
}

// A status code as a std::error_code. Code 0 is success, as for any
// std::error_code; codes with bit 31 set keep their bits in the int value.
inline std::error_code make_error_code(StatusCode code) noexcept {
  return std::error_code(static_cast<int>(code), status_category());
}

// The status code a std::error_code of this category carries.
inline StatusCode status_of(const std::error_code &error) noexcept {
  return static_cast<StatusCode>(static_cast<unsigned>(error.value()));
}

namespace detail {

// What may travel through a C variable argument list: numbers, enums and
// pointers. A std::string passed by mistake fails to compile instead of
// printing garbage.
template <typename T>
inline constexpr bool is_printf_argument_v =
    std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>;

}  // namespace detail

// Owns one logging handle: created from an options record, destroyed with
// the Logger. Move-only; a moved-from Logger holds no handle and its calls
// return ERRORLOG_INVALID_PARAMETER.
//
// Each call takes either a lone text, logged as it stands ("100%" stays
// "100%"), or a printf format with its arguments.
class Logger {
 public:
  explicit Logger(const ErrorHandlerOptions &options) noexcept
      : status_(createErrorHandler(&handle_, &options)) {}
  ~Logger() { destroyErrorHandler(&handle_); }

  Logger(Logger &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)), status_(other.status_) {}
  Logger &operator=(Logger &&other) noexcept {
    if (this != &other) {
      destroyErrorHandler(&handle_);
      handle_ = std::exchange(other.handle_, nullptr);
      status_ = other.status_;
    }
    return *this;
  }
  Logger(const Logger &) = delete;
  Logger &operator=(const Logger &) = delete;

  // What createErrorHandler returned; the Logger is usable when it is 0.
  StatusCode status() const noexcept { return status_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }
  ErrorHandler handle() const noexcept { return handle_; }

  template <typename... Args>
  StatusCode info(const char *format, Args... args) const noexcept {
    static_assert((detail::is_printf_argument_v<Args> && ...), "pass numbers, enums or C strings");
    if constexpr (sizeof...(Args) == 0) {
      return logInfoMsg(handle_, "%s", format);
    } else {
      return logInfoMsg(handle_, format, args...);
    }
  }

  template <typename... Args>
  StatusCode error(StatusCode code, const char *format, Args... args) const noexcept {
    static_assert((detail::is_printf_argument_v<Args> && ...), "pass numbers, enums or C strings");
    if constexpr (sizeof...(Args) == 0) {
      return logErrMsg(handle_, code, "%s", format);
    } else {
      return logErrMsg(handle_, code, format, args...);
    }
  }

  // Reports the thread's last error value as it is when this is called.
  template <typename... Args>
  StatusCode systemError(const char *format, Args... args) const noexcept {
    static_assert((detail::is_printf_argument_v<Args> && ...), "pass numbers, enums or C strings");
    if constexpr (sizeof...(Args) == 0) {
      return logSysErrMsg(handle_, "%s", format);
    } else {
      return logSysErrMsg(handle_, format, args...);
    }
  }

  template <typename... Args>
  StatusCode data(const void *bytes, uint32_t length, const char *format, Args... args) const noexcept {
    static_assert((detail::is_printf_argument_v<Args> && ...), "pass numbers, enums or C strings");
    if constexpr (sizeof...(Args) == 0) {
      return logDataMsg(handle_, bytes, length, "%s", format);
    } else {
      return logDataMsg(handle_, bytes, length, format, args...);
    }
  }

 private:
  ErrorHandler handle_ = nullptr;
  StatusCode status_ = ERRORLOG_OK;
};

}  // namespace errorlog

#endif  // ERRORLOG_HPP
