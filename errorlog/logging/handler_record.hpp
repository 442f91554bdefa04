// errorlog: the record behind a logging handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_format.hpp"

namespace errorlog::logging {

// Output flags. Only console and file route lines; the two auxiliary flags
// are recorded for callers that set them and send nothing anywhere.
inline constexpr std::uint8_t kToConsole = 0x01;
inline constexpr std::uint8_t kToAux1 = 0x02;
inline constexpr std::uint8_t kToFile = 0x04;
inline constexpr std::uint8_t kToAux2 = 0x08;

using line_format::kModuleNameLength;
inline constexpr std::size_t kLogFilePathLength = 255;

// The level each kind of line needs; levels above 3 act as 3.
inline constexpr std::uint8_t kErrorLevel = 1;
inline constexpr std::uint8_t kInfoLevel = 2;
inline constexpr std::uint8_t kDataLevel = 3;

}  // namespace errorlog::logging

// Written once by createErrorHandler and only read afterwards, which is what
// lets any number of threads log through one handle without a lock.
struct ErrorHandlerRecord {
  char moduleName[errorlog::logging::kModuleNameLength + 1];
  std::uint8_t outputFlags;
  std::uint8_t level;
  char logFilePath[errorlog::logging::kLogFilePathLength + 1];
};

namespace errorlog::logging {

// The one level test: a line that needs level gets through a handle that
// has an output and at least that level; otherwise nothing is formatted.
inline bool logsAt(const ErrorHandlerRecord &handle, std::uint8_t level) noexcept {
  return handle.outputFlags != 0 && handle.level >= level;
}

}  // namespace errorlog::logging
