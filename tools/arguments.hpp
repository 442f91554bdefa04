// errorlog tool: reading codes and bytes from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace errorlog::tool {

// White space as the C locale's isspace sees it.
bool isSpace(char c);

// The words of text, parted by white space.
std::vector<std::string_view> splitWords(std::string_view text);

// A number written in decimal or, after 0x, in hexadecimal, no larger than
// max. On failure, error says why, naming what was given.
std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t max,
                                         std::string_view what, std::string &error);

// Sense bytes as people paste them: separate words ("70 00 05"), runs of hex
// digits ("700005"), or a mix, each word optionally split further on white
// space. A word of one or two digits is one byte, as is a word written 0xHH.
bool parseHexBytes(const std::vector<std::string> &words, std::vector<std::uint8_t> &bytes,
                   std::string &error);

}  // namespace errorlog::tool
