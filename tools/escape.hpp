// errorlog tool: bytes from the command line or the input written so that
// they stay on one line and nothing in them reaches a terminal as an escape
// sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace errorlog::tool {

// What is escaped besides line feeds and the other control bytes.
enum class Escapes {
  controls,  // nothing more: a log line keeps its tabs, harmless there
  line,      // tabs too, as \t: a message on one line shows them
  quoted,    // tabs, and \ and ' as \\ and \': a word between quotes, so
             // that two different words never look the same
};

// Appends bytes to out with \n for a line feed, \t for a tab (but for
// Escapes::controls) and \xHH for every other control byte, DEL, a byte that
// is not part of well-formed UTF-8 and each byte of an encoded C1 control (a
// lone 0x9b or U+009B, which some terminals obey as CSI). Printable UTF-8 is
// copied as it is. Stops before the first character whose escaped form
// would take what is appended past limit, never inside an escape or a UTF-8
// sequence, and returns how many bytes were taken.
std::size_t appendEscaped(std::string &out, std::string_view bytes, Escapes escapes,
                          std::size_t limit = std::string::npos);

}  // namespace errorlog::tool
