// errorlog tool: the command-line face of the library, for people and
// scripts. main finds the command in the table and runs it; every failure
// comes back here as a Failure and is reported once.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <errorlog.h>

#include "command_line.hpp"
#include "commands.hpp"
#include "help.hpp"
#include "report.hpp"

namespace {

using namespace errorlog::tool;

void printVersion() {
  std::printf("errorlog %d.%d.%d\n", ERRORLOG_VERSION_MAJOR, ERRORLOG_VERSION_MINOR, ERRORLOG_VERSION_PATCH);
}

// The one place a bad command line is worded: after a command, its name and
// its help; before one, the tool's.
void wordUsage(Failure &failure, const Command *command) {
  if (!failure.usage) return;
  const std::string name = command != nullptr ? std::string(command->name) + " " : std::string();
  failure.message = (command != nullptr ? std::string(command->name) + ": " : std::string()) + failure.message +
                    " (see 'errorlog " + name + "--help')";
  failure.usage = false;
}

const Command &commandNamed(const std::string &name) {
  if (const Command *command = findCommand(name)) return *command;
  throw usageError("unknown command: " + shown(name));
}

// 'errorlog help [COMMAND]'.
int runHelp(const std::vector<std::string> &words) {
  if (words.size() > 1) throw usageError("help: unexpected argument " + shown(words[1]));
  std::fputs((words.empty() ? toolHelp() : commandHelp(commandNamed(words[0]))).c_str(), stdout);
  return kExitOk;
}

// The command's words read and the command run; a usage failure leaves
// worded for the command.
int runCommand(const Command &command, const std::vector<std::string> &words) {
  try {
    bool help = false;
    const Invocation invocation = parseCommandLine(command, words, help);
    if (help) {
      std::fputs(commandHelp(command).c_str(), stdout);
      return kExitOk;
    }
    return command.run(invocation);
  } catch (Failure &failure) {
    wordUsage(failure, &command);
    throw;
  }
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
  static constexpr std::string_view kToolOptionNames[] = {"help", "version"};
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
    default: {
      const std::string word = argv[optind - 1];
      if (optopt > ' ' && optopt < 0x7F && optopt != 'h' && optopt != 'V') {
        throw usageError("unknown option: " + shown(std::string("-") + static_cast<char>(optopt)));
      }
      if (word.starts_with("--") && optopt == 0) throw usageError(unknownLongOption(word, kToolOptionNames));
      throw usageError((key == ':' || optopt != 0 ? "option takes no value: " : "unknown option: ") + shown(word));
    }
  }
  if (optind >= argc) throw usageError("missing COMMAND");
  const std::string name = argv[optind];
  const std::vector<std::string> words(argv + optind + 1, argv + argc);
  if (name == "help") return runHelp(words);
  return runCommand(commandNamed(name), words);
}

}  // namespace

int main(int argc, char **argv) {
  int status = kExitOk;
  try {
    status = run(argc, argv);
  } catch (Failure &failure) {
    wordUsage(failure, nullptr);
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
