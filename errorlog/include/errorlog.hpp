// errorlog: the C++ face of the C interface, header-only (C++17).
//
// Status codes travel as std::error_code in the "errorlog" category, whose
// messages are the library's descriptions. Everything here is inline in the
// caller's code; the library exports nothing for it.
#ifndef ERRORLOG_HPP
#define ERRORLOG_HPP

#include <string>
#include <system_error>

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

}  // namespace errorlog

#endif  // ERRORLOG_HPP
