// errorlog tool: the command table.
#include "commands.hpp"

#include <algorithm>

namespace errorlog::tool {

namespace {

// In the order the tool's help lists them.
constexpr Command kCommands[] = {
    {"describe", runDescribe, kDescribeInfo},
    {"sense", runSense, kSenseInfo},
    {"codes", runCodes, kCodesInfo},
    {"log", runLog, kLogInfo},
    {"parse", runParse, kParseInfo},
    {"summary", runSummary, kSummaryInfo},
#if defined(ERRORLOG_TOOL_SHIP)
    {"ship", runShip, kShipInfo},
#endif
};

}  // namespace

// Stops at the first match, since a repeated option makes no difference to whether it was given.
bool Invocation::has(int key) const {
  return std::any_of(options.begin(), options.end(), [key](const auto &option) { return option.first == key; });
}

// Empty when the option was not given, so a caller can supply its own default.
std::optional<std::string> Invocation::value(int key) const {
  std::optional<std::string> found;
  for (const auto &option : options) {
    // The scan goes on after a match, so a later one replaces it: "--level 1 --level 5" gives "5".
    if (option.first == key) found = option.second;
  }
  return found;
}

std::span<const Command> commandTable() { return kCommands; }

const Command *findCommand(const std::string &name) {
  for (const Command &command : kCommands) {
    if (name == command.name) return &command;
  }
  // Null tells the caller that no row has this name.
  return nullptr;
}

}  // namespace errorlog::tool
