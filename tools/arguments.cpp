// errorlog tool: reading codes, bytes and options from the command line.
#include "arguments.hpp"

#include <cstdio>

namespace errorlog::tool {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hasHexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Built by appending rather than with operator+, whose inlined insert makes
// GCC 12 at -O3 report a false -Wrestrict overlap.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  out += text;
  out += '\'';
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

void reportError(const std::string &message) {
  std::fprintf(stderr, "errorlog: %s\n", message.c_str());
}

std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t max,
                                         std::string_view what, std::string &error) {
  const bool hex = hasHexPrefix(text);
  const std::string_view digits = hex ? text.substr(2) : text;
  const unsigned base = hex ? 16 : 10;
  std::uint64_t value = 0;
  bool valid = !digits.empty();
  for (char c : digits) {
    const int digit = hexValue(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) {
      valid = false;
      break;
    }
    // Saturate instead of wrapping, so a long run of digits stays "too big".
    value = value * base + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;
  }
  if (!valid) {
    error = "not a " + std::string(what) + ": " + quoted(text);
    return std::nullopt;
  }
  if (value > max) {
    char limit[16];
    std::snprintf(limit, sizeof limit, "0x%x", static_cast<unsigned>(max));
    error = std::string(what) + " above " + limit + ": " + quoted(text);
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool parseHexBytes(const std::vector<std::string> &args, std::vector<std::uint8_t> &bytes,
                   std::string &error) {
  for (const std::string &arg : args) {
    for (std::string_view word : splitWords(arg)) {
      const bool prefixed = hasHexPrefix(word);
      const std::string_view digits = prefixed ? word.substr(2) : word;
      bool valid = !digits.empty();
      for (char c : digits) valid = valid && hexValue(c) >= 0;
      if (!valid) {
        error = "not a hex byte: " + quoted(word);
        return false;
      }
      if (prefixed || digits.size() <= 2) {
        std::uint32_t value = 0;
        for (char c : digits) {
          value = value * 16 + static_cast<unsigned>(hexValue(c));
          if (value > 0xFF) break;
        }
        if (value > 0xFF) {
          error = "byte above 0xff: " + quoted(word);
          return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        continue;
      }
      if (digits.size() % 2 != 0) {
        error = "odd number of hex digits: " + quoted(word);
        return false;
      }
      for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hexValue(digits[i]) << 4 | hexValue(digits[i + 1])));
      }
    }
  }
  return true;
}

bool CommandLine::has(std::string_view name) const {
  for (const auto &option : options) {
    if (option.first == name) return true;
  }
  return false;
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
  std::optional<std::string> found;
  for (const auto &option : options) {
    if (option.first == name) found = option.second;
  }
  return found;
}

std::optional<CommandLine> splitOptions(const std::vector<std::string> &args,
                                        const std::vector<OptionSpec> &known,
                                        std::string &error) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionSpec *match = nullptr;
    for (const OptionSpec &candidate : known) {
      if (candidate.name == name) match = &candidate;
    }
    if (match == nullptr) {
      error = "unknown option: " + quoted(arg);
      return std::nullopt;
    }
    if (!match->takesValue) {
      if (equals != std::string::npos) {
        error = "option takes no value: " + quoted(arg);
        return std::nullopt;
      }
      line.options.emplace_back(name, std::string());
    } else if (equals != std::string::npos) {
      line.options.emplace_back(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      line.options.emplace_back(name, args[++i]);
    } else {
      error = "option needs a value: " + quoted(arg);
      return std::nullopt;
    }
  }
  return line;
}

}  // namespace errorlog::tool
