// errorlog tool: a command's words read into options and operands.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"

namespace errorlog::tool {

// The command's words split by getopt_long into options and operands. The
// GNU conventions hold: options may follow operands, "--" ends them, a value
// is the next word or follows '=', and a long option may be shortened to a
// prefix that names it alone. A bad option throws a usage Failure, unless
// --help or -h is among the words: then the help is what is asked.
Invocation parseCommandLine(const Command &command, const std::vector<std::string> &words, bool &help);

// Why a word starting "--" names none of the long options names (given
// without their dashes): it is the prefix of several, which are listed, or
// of none. For getopt_long, which says only that the word was refused.
std::string unknownLongOption(std::string_view word, std::span<const std::string_view> names);

}  // namespace errorlog::tool
