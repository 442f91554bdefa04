// errorlog: hex-dump lines of a data buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace errorlog::logging {

// Formats the dump line for the bytes of data from offset on, at most 16:
// "%04x-%04x:" with the first and last offset, then " %02x" a byte, and a
// NUL, all within outSize bytes. Returns how many bytes the line covers; 0,
// writing nothing, when data or out is null, length is 0, offset is not
// below length, or outSize is too small for even one byte.
std::uint32_t formatHexDumpLine(const std::uint8_t *data, std::uint32_t length, std::uint32_t offset, char *out,
                                std::size_t outSize) noexcept;

}  // namespace errorlog::logging
