// errorlog tool: the command-line face of the library, for people and
// scripts.
#include <cstdio>
#include <string>

#include <errorlog.h>

#include "arguments.hpp"
#include "commands.hpp"

namespace {

using errorlog::tool::Args;

struct Command {
  const char *name;
  int (*run)(const Args &);
};

constexpr Command kCommands[] = {
    {"describe", errorlog::tool::runDescribe},
    {"sense", errorlog::tool::runSense},
    {"codes", errorlog::tool::runCodes},
    {"log", errorlog::tool::runLog},
};

bool asksForHelp(const Args &args) {
  for (const std::string &arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  using namespace errorlog::tool;
  if (argc < 2) {
    std::fputs(toolHelp(), stderr);
    return kExitUsage;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    std::fputs(toolHelp(), stdout);
    return kExitOk;
  }
  if (first == "--version") {
    std::printf("errorlog %d.%d.%d\n", ERRORLOG_VERSION_MAJOR, ERRORLOG_VERSION_MINOR, ERRORLOG_VERSION_PATCH);
    return kExitOk;
  }
  const Args args(argv + 2, argv + argc);
  for (const Command &command : kCommands) {
    if (first != command.name) continue;
    if (asksForHelp(args)) {
      std::fputs(commandHelp(first), stdout);
      return kExitOk;
    }
    const int status = command.run(args);
    // Output that could not be written (a closed pipe, a full disk) is a
    // failure a script must see.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      reportError("cannot write to standard output");
      return kExitFailure;
    }
    return status;
  }
  reportError(first[0] == '-' ? "unknown option: '" + first + "'"
                              : "unknown command: '" + first + "' (see 'errorlog --help')");
  return kExitUsage;
}
