// errorlog: the firmware error text of a sense-derived code.
#pragma once

#include <cstdint>

namespace errorlog::status {

// The text of the firmware error that a sense-derived code carries, or null
// when the firmware error table has no row for it. An ASCQ below 0x50 is a
// generic error found by ASCQ alone, whatever the ASC; from 0x50 up, ASC and
// ASCQ together are the key.
const char *lookupSenseDescription(std::uint32_t code) noexcept;

}  // namespace errorlog::status
