// A shared library that makes errorlog codes, linked to a program that
// makes none itself.
#include <system_error>

#include "errorlog.hpp"

extern "C" __attribute__((visibility("default"))) void errorlog_codes_error_code(StatusCode code,
                                                                                 std::error_code *error);

extern "C" void errorlog_codes_error_code(StatusCode code, std::error_code *error) {
  *error = errorlog::make_error_code(code);
}
