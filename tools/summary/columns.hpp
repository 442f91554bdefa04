// errorlog tool: text from the log made safe for a terminal and fitted to a
// number of columns, for the summary's table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace errorlog::tool::summary {

// bytes as a terminal may show them: control bytes, DEL and bytes that are
// not UTF-8 as \xHH (tabs as \t), so nothing in a log moves the cursor or
// reaches the terminal as an escape sequence.
std::string safeText(std::string_view bytes);

// The columns text takes: one a code point. Wide characters (most CJK)
// take two on a terminal and are counted as one, which errs towards a
// line a little too long rather than cut needlessly; the log's own texts
// are mostly ASCII.
std::size_t columnsOf(std::string_view text);

// text cut to at most columns, its end replaced with "..." when it did not
// fit, never inside a UTF-8 sequence or an escape.
std::string fitted(std::string_view text, std::size_t columns);

// text padded with spaces to columns, on the left (numbers) or the right.
std::string padded(std::string_view text, std::size_t columns, bool right);

}  // namespace errorlog::tool::summary
