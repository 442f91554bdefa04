// errorlog tool: reading codes, bytes and options from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace errorlog::tool {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the library reported a failure
inline constexpr int kExitUsage = 2;    // the command line was wrong

// Prints "errorlog: MESSAGE" on standard error.
void reportError(const std::string &message);

// A number written in decimal or, after 0x, in hexadecimal, no larger than
// max. On failure, error says why, naming what was given.
std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t max,
                                         std::string_view what, std::string &error);

// Sense bytes as people paste them: separate words ("70 00 05"), runs of hex
// digits ("700005"), or a mix, each word optionally split further on white
// space. A word of one or two digits is one byte, as is a word written 0xHH.
bool parseHexBytes(const std::vector<std::string> &words, std::vector<std::uint8_t> &bytes,
                   std::string &error);

// One option a command accepts: a flag such as --json, or an option that
// takes the next word (or the part after '=') as its value, such as --file.
struct OptionSpec {
  std::string_view name;
  bool takesValue;
};

// A command's words split into the options it knows and its operands.
// "--" ends the options; a lone "-" is an operand. An option given twice
// keeps its last value.
struct CommandLine {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  std::optional<std::string> value(std::string_view name) const;
};

// Splits args, accepting only the options in known; anything else that
// starts with "--" or "-" (but "-" alone) is an error.
std::optional<CommandLine> splitOptions(const std::vector<std::string> &args,
                                        const std::vector<OptionSpec> &known,
                                        std::string &error);

}  // namespace errorlog::tool
