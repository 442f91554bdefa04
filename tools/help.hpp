// errorlog tool: the help texts, made from the command table.
#pragma once

#include <string>

#include "commands.hpp"

namespace errorlog::tool {

// The tool's help and one command's, each ending in a newline.
std::string toolHelp();
std::string commandHelp(const Command &command);

// "usage: errorlog NAME [--option VALUE]... OPERANDS", ending in a newline.
std::string usageLine(const Command &command);

}  // namespace errorlog::tool
