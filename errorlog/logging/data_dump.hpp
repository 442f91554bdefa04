// errorlog: hex-dump lines of a data buffer.
#pragma once

#include <cstdint>

#include "log_line.hpp"

namespace errorlog::logging {

// Appends to line the dump line for the bytes of data from offset on:
// "%04x-%04x:" with the first and last offset, then " %02x" a byte. It
// covers as many bytes as fit whole in the line's room, at most 16 and no
// more than are left, and so never appends more than line.room()
// characters. Returns how many bytes the line covers; 0, appending nothing,
// when data is null, offset is not below length (length 0 included), or the
// room does not hold a line of even one byte.
std::uint32_t formatHexDumpLine(const std::uint8_t *data, std::uint32_t length, std::uint32_t offset,
                                LineBuffer &line) noexcept;

}  // namespace errorlog::logging
