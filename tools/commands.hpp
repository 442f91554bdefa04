// errorlog tool: the command table. Each command lives in a file of its own
// under commands/, which owns its options and its help; its row here holds
// only its name, the function that runs it and that description. Dispatch,
// getopt_long, the tool's help, 'errorlog help COMMAND' and 'COMMAND --help'
// all read the one table, and the completion and the manual's check read the
// help it makes, so adding a command is one file and one row.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace errorlog::tool {

// --help and -h, which every command takes.
inline constexpr int kOptionHelp = 'h';
// The first key of an option without a short name: above every character,
// so that getopt_long never takes it for a short option. A command numbers
// its own options from here; keys need to differ only within a command.
inline constexpr int kFirstLongOption = 256;

struct Option {
  const char *name;      // without the leading "--"
  int key;               // its short name's character, or kFirstLongOption and up
  const char *argument;  // the value's name in the help, or null for a flag
  const char *help;      // lines parted by '\n'
};

struct Command;

// A command's words once its options are read: the options in the order
// given, and the operands. An option given twice keeps its last value.
struct Invocation {
  const Command &command;
  std::vector<std::pair<int, std::string>> options;
  std::vector<std::string> operands;

  bool has(int key) const;
  std::optional<std::string> value(int key) const;
};

// One entry of a list in a command's help, such as the kinds of log or of
// parse's objects: the word, what may follow it, and what it means. The
// completion and the manual's check read these lines as the command's kinds.
struct Term {
  std::string_view word;
  const char *operands;  // "" for none
  const char *help;      // lines parted by '\n'
};

// What a command's own file says of it. Its help is the usage line made
// from the options and operands, about, the terms, the options, the notes
// and the examples.
struct CommandInfo {
  std::span<const Option> options;
  const char *operands;     // the operands of its usage line, "" for none
  const char *summary;      // what it does, in the tool's list of commands
  const char *about;
  std::span<const Term> terms = {};
  const char *notes = nullptr;
  const char *examples = nullptr;  // lines "  $ errorlog ...", each with what it does below it
};

struct Command {
  const char *name;
  int (*run)(const Invocation &);
  const CommandInfo &info;
};

std::span<const Command> commandTable();
const Command *findCommand(const std::string &name);

// Each command's file defines its description and its function.
extern const CommandInfo kDescribeInfo;
extern const CommandInfo kSenseInfo;
extern const CommandInfo kCodesInfo;
extern const CommandInfo kLogInfo;
extern const CommandInfo kParseInfo;
extern const CommandInfo kSummaryInfo;
extern const CommandInfo kShipInfo;  // built where libpq is found
int runDescribe(const Invocation &invocation);
int runSense(const Invocation &invocation);
int runCodes(const Invocation &invocation);
int runLog(const Invocation &invocation);
int runParse(const Invocation &invocation);
int runSummary(const Invocation &invocation);
int runShip(const Invocation &invocation);

}  // namespace errorlog::tool
