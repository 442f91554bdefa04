// errorlog tool: sense bytes from the text people have them in, the words
// of a command line or the lines of a file, and the library's own dumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace errorlog::tool {

// The sense bytes a text holds, line by line. The text is one of two kinds:
//
// - hex words as the command line takes them (see parseHexBytes), on any
//   number of lines;
// - a dump as logDataMsg writes it: lines "0000-000f: 70 00 05 ...", whose
//   offsets must run on from 0 without a gap, among which the log's own
//   lines (the data header, other writers' lines) are skipped. An offset
//   word may stand on a line of its own with its bytes on the next ones,
//   as when a dump line is given unquoted on the command line.
//
// A text is a dump when it holds a dump offset ("0000-000f:") or a data
// header ("... (DATA length N)"); then every byte must be in a dump line.
// On failure, error says why, quoting what was wrong, and bytes is left
// as it was.
bool parseSenseText(const std::vector<std::string> &lines, std::vector<std::uint8_t> &bytes,
                    std::string &error);

}  // namespace errorlog::tool
