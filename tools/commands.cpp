// errorlog tool: the command table, the help made from it, and reading a
// command's options.
#include "commands.hpp"

#include <getopt.h>

#include <algorithm>
#include <string_view>

#include "report.hpp"

namespace errorlog::tool {

namespace {

constexpr Option kDescribeOptions[] = {
    {"json", kOptionJson, nullptr,
     "one JSON object a line: code, hex, description, and for\n"
     "sense-derived codes status, senseKey, asc, ascq and fields"},
};

constexpr Option kSenseOptions[] = {
    {"json", kOptionJson, nullptr, "print the code as a JSON object, as 'describe --json' does"},
};

constexpr Option kCodesOptions[] = {
    {"sense", kOptionSense, nullptr,
     "list the firmware error table instead: ASC, a tab, ASCQ, a tab\n"
     "and the description"},
    {"json", kOptionJson, nullptr, "one JSON object a row"},
};

constexpr Option kLogOptions[] = {
    {"console", kOptionConsole, nullptr, "write to standard output (the default without --file)"},
    {"file", kOptionFile, "PATH", "append to the log file PATH"},
    {"level", kOptionLevel, "N", "the handle's level, 0 to 255 (default 3)"},
    {"module", kOptionModule, "TAG", "the tag in every line, cut to 8 characters (default errorlog)"},
};

constexpr Command kCommands[] = {
    {"describe", "[CODE...]", "describe status codes (or codes read from stdin)", "[CODE...]", kDescribeOptions,
     "Prints the description of each status CODE, one line a code: the code in\n"
     "hexadecimal, a tab and its description; for a sense-derived code a further\n"
     "tab and its fields (completion status, sense key, ASC, ASCQ).\n"
     "CODE is decimal, or hexadecimal after 0x, from 0 to 0xffffffff. With no CODE,\n"
     "codes are read from standard input, separated by white space.\n",
     nullptr, runDescribe},
    {"sense", "STATUS [BYTE...]", "fold completion status and sense data into a code", "STATUS [BYTE...]",
     kSenseOptions,
     "Folds a command's completion STATUS (0 to 0xff) and its fixed-format SCSI\n"
     "sense data into a status code and prints it as 'describe' does. The sense\n"
     "bytes are hexadecimal, as separate words ('70 00 05'), as one run of digits\n"
     "('700005'), or as 0xHH words. The sense key is read from byte 2, ASC and\n"
     "ASCQ from bytes 12 and 13.\n",
     nullptr, runSense},
    {"codes", "[--sense]", "list the status table or the firmware error table", "", kCodesOptions,
     "Lists the status table, one row a line: the code in hexadecimal, a tab and\n"
     "its description.\n",
     nullptr, runCodes},
    {"log", "KIND ...", "write a log line: info, err, syserr or data", "KIND ...", kLogOptions,
     "Writes one log line through a logging handle, as a component would:\n"
     "  info MESSAGE          an informational line (level 2 and up)\n"
     "  err CODE MESSAGE      an error line with CODE and its description (level 1 and up)\n"
     "  syserr ERRNO MESSAGE  an error line with the system's error ERRNO and its text\n"
     "  data FILE|- MESSAGE   a header line and a hex dump of FILE's bytes, or of\n"
     "                        standard input's (level 3 and up)\n"
     "MESSAGE is logged as it stands; several words are joined with spaces.\n",
     "A status code other than 0 from the library is printed on standard error\n"
     "with its description, and the exit status is 1.\n",
     runLog},
};

std::string optionSynopsis(const Option &option) {
  std::string text = "--";
  text += option.name;
  if (option.argument != nullptr) {
    text += ' ';
    text += option.argument;
  }
  return text;
}

// Text with each line after the first indented by width spaces.
std::string indented(std::string_view text, std::size_t width) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(width, ' ');
  }
  return out;
}

}  // namespace

bool Invocation::has(OptionKey key) const {
  return std::any_of(options.begin(), options.end(), [key](const auto &option) { return option.first == key; });
}

std::optional<std::string> Invocation::value(OptionKey key) const {
  std::optional<std::string> found;
  for (const auto &option : options) {
    if (option.first == key) found = option.second;
  }
  return found;
}

std::span<const Command> commandTable() { return kCommands; }

const Command *findCommand(const std::string &name) {
  for (const Command &command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

std::string usageLine(const Command &command) {
  std::string line = "usage: errorlog ";
  line += command.name;
  for (const Option &option : command.options) line += " [" + optionSynopsis(option) + "]";
  if (*command.operands != '\0') {
    line += ' ';
    line += command.operands;
  }
  return line + "\n";
}

std::string commandHelp(const Command &command) {
  std::string text = usageLine(command) + "\n" + command.about;
  if (!command.options.empty()) {
    std::size_t width = 0;
    for (const Option &option : command.options) width = std::max(width, optionSynopsis(option).size());
    width += 2 + 3;
    text += '\n';
    for (const Option &option : command.options) {
      std::string line = "  " + optionSynopsis(option);
      line.resize(width, ' ');
      text += line + indented(option.help, width) + "\n";
    }
  }
  if (command.notes != nullptr) {
    text += '\n';
    text += command.notes;
  }
  return text;
}

std::string toolHelp() {
  std::string text =
      "usage: errorlog COMMAND [OPTION...] [ARG...]\n"
      "\n"
      "Decodes the status codes of the storage-management family and writes its\n"
      "log lines.\n"
      "\n"
      "commands:\n";
  for (const Command &command : kCommands) {
    std::string line = std::string("  ") + command.name + " " + command.brief;
    line.resize(std::max<std::size_t>(line.size() + 1, 28), ' ');
    text += line + command.summary + "\n";
  }
  text +=
      "\n"
      "options:\n"
      "  --help      this text (also -h); 'errorlog help COMMAND' for one command\n"
      "  --version   the tool's version (also -V)\n"
      "\n"
      "Exit status: 0 on success, 1 when the library reports a failure, 2 on a bad\n"
      "command line or input.\n";
  return text;
}

Invocation parseCommandLine(const Command &command, const std::vector<std::string> &words, bool &help) {
  std::vector<option> longOptions;
  for (const Option &known : command.options) {
    longOptions.push_back({known.name, known.argument != nullptr ? required_argument : no_argument, nullptr,
                           known.key});
  }
  longOptions.push_back({"help", no_argument, nullptr, kOptionHelp});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // getopt_long may reorder the words it is given, so it works on a copy.
  std::vector<std::string> copies;
  copies.reserve(words.size() + 1);
  copies.emplace_back(command.name);
  copies.insert(copies.end(), words.begin(), words.end());
  std::vector<char *> argv;
  for (std::string &word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  Invocation invocation{command, {}, {}};
  std::optional<std::string> error;
  help = false;
  // "-" returns operands in place, whatever POSIXLY_CORRECT says, so
  // options may follow them; ":" reports a missing value apart from an
  // unknown option. The messages are ours: opterr is off.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int key = getopt_long(argc, argv.data(), "-:h", longOptions.data(), nullptr);
    if (key == -1) break;
    if (key == 1) {
      invocation.operands.emplace_back(optarg);
    } else if (key == kOptionHelp) {
      help = true;
    } else if (key == '?' || key == ':') {
      if (error) continue;
      const Option *known = nullptr;
      for (const Option &candidate : command.options) {
        if (optopt != 0 && candidate.key == optopt) known = &candidate;
      }
      const std::string word = argv[optind - 1];
      if (known != nullptr) {
        error = std::string(known->argument != nullptr ? "option needs a value: " : "option takes no value: ") +
                shown(word);
      } else if (optopt == kOptionHelp) {
        error = "option takes no value: " + shown(word);
      } else if (optopt == 0) {
        error = "unknown option: " + shown(word);
      } else {
        error = "unknown option: " + shown(std::string("-") + static_cast<char>(optopt));
      }
    } else {
      invocation.options.emplace_back(static_cast<OptionKey>(key), optarg != nullptr ? optarg : "");
    }
  }
  for (int i = optind; i < argc; ++i) invocation.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  if (error && !help) throw usageError(*error);
  return invocation;
}

}  // namespace errorlog::tool
