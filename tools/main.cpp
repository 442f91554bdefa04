// errorlog tool: the command-line face of the library, for people and
// scripts. main finds the command in the table and runs it; every failure
// comes back here as a Failure and is reported once.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <errorlog.h>

#include "commands.hpp"
#include "report.hpp"

namespace {

using namespace errorlog::tool;

void printVersion() {
  std::printf("errorlog %d.%d.%d\n", ERRORLOG_VERSION_MAJOR, ERRORLOG_VERSION_MINOR, ERRORLOG_VERSION_PATCH);
}

const Command &commandNamed(const std::string &name) {
  if (const Command *command = findCommand(name)) return *command;
  throw usageError("unknown command: " + shown(name) + " (see 'errorlog --help')");
}

// 'errorlog help [COMMAND]'.
int runHelp(const std::vector<std::string> &words) {
  if (words.size() > 1) throw usageError("help: unexpected argument " + shown(words[1]));
  std::fputs((words.empty() ? toolHelp() : commandHelp(commandNamed(words[0]))).c_str(), stdout);
  return kExitOk;
}

int run(int argc, char **argv) {
  if (argc < 2) {
    std::fputs(toolHelp().c_str(), stderr);
    return kExitUsage;
  }
  // The tool's own options come before the command's name.
  static const option kToolOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  const int key = getopt_long(argc, argv, "+:hV", kToolOptions, nullptr);
  switch (key) {
    case 'h':
      std::fputs(toolHelp().c_str(), stdout);
      return kExitOk;
    case 'V':
      printVersion();
      return kExitOk;
    case -1:
      break;
    default:
      throw usageError("unknown option: " + shown(optopt > ' ' && optopt < 0x7F && optopt != 'h' && optopt != 'V'
                                                       ? std::string("-") + static_cast<char>(optopt)
                                                       : std::string(argv[optind - 1])));
  }
  if (optind >= argc) throw usageError("missing COMMAND (see 'errorlog --help')");
  const std::string name = argv[optind];
  const std::vector<std::string> words(argv + optind + 1, argv + argc);
  if (name == "help") return runHelp(words);
  const Command &command = commandNamed(name);
  bool help = false;
  const Invocation invocation = parseCommandLine(command, words, help);
  if (help) {
    std::fputs(commandHelp(command).c_str(), stdout);
    return kExitOk;
  }
  return command.run(invocation);
}

}  // namespace

int main(int argc, char **argv) {
  int status = kExitOk;
  try {
    status = run(argc, argv);
  } catch (const Failure &failure) {
    reportError(failure.message);
    status = failure.status;
  }
  // Output that could not be written (a closed pipe, a full disk) is a
  // failure a script must see.
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (!flushed || std::ferror(stdout)) {
    reportError(std::string("cannot write to standard output") + (flushed ? "" : ": ") +
                (flushed ? "" : std::strerror(error)));
    return kExitFailure;
  }
  return status;
}
