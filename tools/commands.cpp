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
    {"file", kOptionFile, "PATH", "read the sense bytes from PATH ('-' for standard input)"},
    {"json", kOptionJson, nullptr,
     "print the code as a JSON object, as 'describe --json' does, with\n"
     "format (fixed, descriptor or none) and senseKeyName"},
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

constexpr Option kParseOptions[] = {
    {"follow", kOptionFollow, nullptr,
     "keep reading each FILE as it grows and across rotation (also -f)"},
    {"strict", kOptionStrict, nullptr, "exit status 1 when a line is unparsed or torn"},
    {"kind", kOptionKind, "KIND",
     "only objects of these kinds: start, info, err, syserr, data,\n"
     "dump, unparsed, torn (a comma list; may be repeated)"},
    {"module", kOptionModule, "TAG", "only message lines of the module TAG"},
    {"pid", kOptionPid, "N", "only message lines of the process N"},
    {"code", kOptionCode, "CODE", "only err lines of the status CODE (decimal or 0x hex)"},
    {"since", kOptionSince, "TIME",
     "only message lines at or after TIME, local time as\n"
     "YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or 'YYYY-MM-DD hh:mm:ss'"},
    {"until", kOptionUntil, "TIME", "only message lines at or before TIME (a date: all of that day)"},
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
     "Folds a command's completion STATUS (0 to 0xff) and its SCSI sense data into\n"
     "a status code and prints it as 'describe' does. The sense bytes are\n"
     "hexadecimal: separate words ('70 00 05'), runs of digits ('700005'), 0xHH\n"
     "words, or the dump lines of a log ('0000-000f: 70 00 05 ...'), whose header\n"
     "and other log lines among them are skipped. With no BYTE they are read from\n"
     "standard input, or from the file that --file names.\n"
     "Fixed-format data (response code 0x70 or 0x71) has the sense key in byte 2,\n"
     "ASC and ASCQ in bytes 12 and 13; descriptor format (0x72 or 0x73) has them\n"
     "in bytes 1, 2 and 3.\n",
     "Data too short to hold ASC and ASCQ, or with another response code (read as\n"
     "fixed format), gets a note on standard error; the code is printed all the\n"
     "same.\n",
     runSense},
    {"codes", "[--sense]", "list the status table or the firmware error table", "", kCodesOptions,
     "Lists the status table, one row a line: the code in hexadecimal, a tab and\n"
     "its description.\n",
     nullptr, runCodes},
    {"log", "KIND ...", "write log lines: info, err, syserr or data", "KIND ...", kLogOptions,
     "Writes log lines through one logging handle, as a component would:\n"
     "  info MESSAGE          an informational line (level 2 and up)\n"
     "  err CODE MESSAGE      an error line with CODE and its description (level 1 and up)\n"
     "  syserr ERRNO MESSAGE  an error line with the system's error ERRNO and its text\n"
     "  data FILE|- MESSAGE   a header line and a hex dump of FILE's bytes, or of\n"
     "                        standard input's (level 3 and up)\n"
     "MESSAGE is logged as it stands; several words are joined with spaces. A\n"
     "MESSAGE of several lines logs each as a line of its own (data's is its one\n"
     "header line, with \\n for a line feed). Without MESSAGE, info, err CODE and\n"
     "syserr ERRNO log each line of standard input through the same handle; err\n"
     "without CODE reads lines of CODE MESSAGE, syserr without ERRNO lines of ERRNO\n"
     "MESSAGE, and a line with a bad number is reported with its line number and\n"
     "skipped (exit status 2). Blank lines are skipped.\n"
     "Control bytes other than tab are written as \\xHH, as are DEL and bytes that\n"
     "are not UTF-8, so no message forges a line or reaches a terminal as an\n"
     "escape sequence.\n",
     "A status code other than 0 from the library is printed on standard error\n"
     "with its description, and the exit status is 1.\n",
     runLog},
    {"parse", "[FILE...]", "read log files as JSON Lines", "[FILE...]", kParseOptions,
     "Reads log files as the library writes them (LF or CR LF line ends), or\n"
     "standard input when no FILE or '-' is given, and prints one JSON object a\n"
     "line: line, kind, and for message lines time, module, pid, tid and text,\n"
     "with code, hex and description for err, errno and systemText for syserr,\n"
     "length and bytes for data. Dump lines join the data header whose next\n"
     "offset they continue; a line the grammar does not read is kind unparsed,\n"
     "and a line torn by a killed writer is split where the glued line starts.\n"
     "With several FILEs each object names its file.\n",
     "The filters hold together: an object is printed when it passes all given.\n"
     "Exit status: 0, or 1 with --strict when some line was unparsed or torn, or\n"
     "when output could not be written; 2 when a FILE cannot be read.\n",
     runParse},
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
  std::string shortOptions = "-:h";
  for (const Option &known : command.options) {
    if (known.key >= 256) continue;
    shortOptions += static_cast<char>(known.key);
    if (known.argument != nullptr) shortOptions += ':';
  }
  opterr = 0;
  optind = 0;
  for (;;) {
    const int key = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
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
