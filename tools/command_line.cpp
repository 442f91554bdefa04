// errorlog tool: a command's words read into options and operands.
#include "command_line.hpp"

#include <getopt.h>

#include <optional>

#include "report.hpp"

namespace errorlog::tool {

// Called once getopt_long has refused word, which must start with "--". Every name that begins
// with what was typed is a candidate; with two or more the message lists them, as an abbreviation
// has to fit one name.
std::string unknownLongOption(std::string_view word, std::span<const std::string_view> names) {
  // Without "=", find gives npos, still huge less 2, so substr runs to the end. "--fo=3" gives
  // "fo".
  const std::string_view given = word.substr(2, word.find('=') - 2);
  std::vector<std::string_view> candidates;
  for (const std::string_view name : names) {
    if (name.substr(0, given.size()) == given) candidates.push_back(name);
  }
  if (candidates.size() < 2) return "unknown option: " + shown(word);
  std::string message = "ambiguous option: " + shown(word) + " could be ";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Three candidates a, b and c read "--a, --b or --c".
    if (i > 0) message += i + 1 == candidates.size() ? " or " : ", ";
    message += "--";
    message += candidates[i];
  }
  return message;
}

// getopt keeps its position in globals, so two threads must not be in here at once.
Invocation parseCommandLine(const Command &command, const std::vector<std::string> &words, bool &help) {
  const std::span<const Option> known = command.info.options;
  std::vector<option> longOptions;
  std::vector<std::string_view> names;
  for (const Option &each : known) {
    longOptions.push_back({each.name, each.argument != nullptr ? required_argument : no_argument, nullptr, each.key});
    names.emplace_back(each.name);
  }
  longOptions.push_back({"help", no_argument, nullptr, kOptionHelp});
  // getopt_long finds the table's end by this zeroed entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});
  names.emplace_back("help");

  // getopt_long may reorder the words it is given, so it works on a copy.
  std::vector<std::string> copies;
  copies.reserve(words.size() + 1);
  copies.emplace_back(command.name);
  copies.insert(copies.end(), words.begin(), words.end());
  // These pointers go into the strings of copies, which must not change until the parse is over.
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
  for (const Option &each : known) {
    // Keys from kFirstLongOption on stand for no letter: such options have a long form only.
    if (each.key >= kFirstLongOption) continue;
    shortOptions += static_cast<char>(each.key);
    if (each.argument != nullptr) shortOptions += ':';
  }
  opterr = 0;
  // Zero, not 1, makes glibc start afresh, dropping what an earlier parse left.
  optind = 0;
  for (;;) {
    const int key = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (key == -1) break;
    if (key == 1) {
      invocation.operands.emplace_back(optarg);
    } else if (key == kOptionHelp) {
      help = true;
    } else if (key == '?' || key == ':') {
      // The first error is kept, but the loop goes on: a later request for help still overrides
      // it.
      if (error) continue;
      const Option *named = nullptr;
      for (const Option &candidate : known) {
        if (optopt != 0 && candidate.key == optopt) named = &candidate;
      }
      const std::string word = argv[static_cast<std::size_t>(optind - 1)];
      if (named != nullptr) {
        error = std::string(named->argument != nullptr ? "option needs a value: " : "option takes no value: ") +
                shown(word);
      } else if (optopt == kOptionHelp) {
        error = "option takes no value: " + shown(word);
      } else if (optopt == 0) {
        error = word.starts_with("--") ? unknownLongOption(word, names) : "unknown option: " + shown(word);
      } else {
        // Within a cluster such as "-xq" optind may not have passed the word yet, so the message
        // is made from the letter.
        error = "unknown option: " + shown(std::string("-") + static_cast<char>(optopt));
      }
    } else {
      invocation.options.emplace_back(key, optarg != nullptr ? optarg : "");
    }
  }
  // Words after "--" end up here, even those starting with "-".
  for (int i = optind; i < argc; ++i) invocation.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  if (error && !help) throw usageError(*error);
  return invocation;
}

}  // namespace errorlog::tool
