// errorlog: the length of the longest description getErrorDescription can
// return, measured over both tables when the library is compiled.
#pragma once

#include <cstddef>

#include "sense_table.hpp"
#include "status_table.hpp"
#include "table_order.hpp"

namespace errorlog::status {

inline constexpr std::size_t kLongestDescriptionLength =
    longestText(kStatusRows) > longestText(kSenseRows) ? longestText(kStatusRows) : longestText(kSenseRows);

}  // namespace errorlog::status
