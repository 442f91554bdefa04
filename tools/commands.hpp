// errorlog tool: the command table. Each command is one row: its name, the
// options it takes, the operands of its synopsis, its help and the function
// that runs it. Dispatch, the tool's help, 'errorlog help COMMAND' and
// 'COMMAND --help' all read the table, so adding a command is one row and
// one function.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace errorlog::tool {

// The options of every command, as getopt_long returns them. An option
// that has a short name too is that character (-h, -f); every other value
// is above any character so that none is taken for a short option.
enum OptionKey : int {
  kOptionHelp = 'h',
  kOptionFollow = 'f',
  kOptionJson = 256,
  kOptionSense,
  kOptionConsole,
  kOptionFile,
  kOptionLevel,
  kOptionModule,
  kOptionStrict,
  kOptionKind,
  kOptionPid,
  kOptionCode,
  kOptionSince,
  kOptionUntil,
};

struct Option {
  const char *name;      // without the leading "--"
  OptionKey key;
  const char *argument;  // the value's name in the help, or null for a flag
  const char *help;      // lines parted by '\n'
};

struct Command;

// A command's words once its options are read: the options in the order
// given, and the operands. An option given twice keeps its last value.
struct Invocation {
  const Command &command;
  std::vector<std::pair<OptionKey, std::string>> options;
  std::vector<std::string> operands;

  bool has(OptionKey key) const;
  std::optional<std::string> value(OptionKey key) const;
};

struct Command {
  const char *name;
  const char *brief;     // the operands shown in the tool's list of commands
  const char *summary;   // what the command does, in that list
  const char *operands;  // the operands of its usage line
  std::span<const Option> options;
  const char *about;     // its help before the options
  const char *notes;     // its help after the options, or null
  int (*run)(const Invocation &);
};

std::span<const Command> commandTable();
const Command *findCommand(const std::string &name);

// The tool's help and one command's, each ending in a newline.
std::string toolHelp();
std::string commandHelp(const Command &command);
std::string usageLine(const Command &command);

// The command's words split by getopt_long into options and operands. The
// GNU conventions hold: options may follow operands, "--" ends them, a value
// is the next word or follows '='. A bad option throws a usage Failure,
// unless --help or -h is among the words: then the help is what is asked.
Invocation parseCommandLine(const Command &command, const std::vector<std::string> &words, bool &help);

int runDescribe(const Invocation &invocation);
int runSense(const Invocation &invocation);
int runCodes(const Invocation &invocation);
int runLog(const Invocation &invocation);
int runParse(const Invocation &invocation);

}  // namespace errorlog::tool
