// errorlog tool: the help texts, made from the command table.
#include "help.hpp"

#include <algorithm>
#include <string_view>

namespace errorlog::tool {

namespace {

std::string optionSynopsis(const Option &option) {
  std::string text = "--";
  text += option.name;
  // A null argument marks an option that takes no value. An empty string would still add the
  // space.
  if (option.argument != nullptr) {
    text += ' ';
    text += option.argument;
  }
  return text;
}

std::string termSynopsis(const Term &term) {
  std::string text(term.word);
  // Here "none" is an empty string, unlike Option's null argument: operands is dereferenced, so it
  // must never be null.
  if (*term.operands != '\0') {
    text += ' ';
    text += term.operands;
  }
  return text;
}

// Text with each line after the first indented by width spaces.
std::string indented(std::string_view text, std::size_t width) {
  std::string out;
  for (char c : text) {
    out += c;
    // The padding follows every newline, so help text that ended in one would leave a line of bare
    // spaces.
    if (c == '\n') out.append(width, ' ');
  }
  return out;
}

}  // namespace

std::string usageLine(const Command &command) {
  std::string line = "usage: errorlog ";
  line += command.name;
  for (const Option &option : command.info.options) line += " [" + optionSynopsis(option) + "]";
  if (*command.info.operands != '\0') {
    line += ' ';
    line += command.info.operands;
  }
  return line + "\n";
}

std::string commandHelp(const Command &command) {
  const CommandInfo &info = command.info;
  // No newline is added after about, so it must end in its own, or the first term would run on
  // from its last line.
  std::string text = usageLine(command) + "\n" + info.about;
  if (!info.terms.empty()) {
    std::size_t width = 0;
    for (const Term &term : info.terms) width = std::max(width, termSynopsis(term).size());
    // Two spaces of indent and at least two before the help: a longest term of 10 characters puts
    // the help at column 14. The resize below therefore only pads and never cuts a term.
    width += 2 + 2;
    for (const Term &term : info.terms) {
      std::string line = "  " + termSynopsis(term);
      line.resize(width, ' ');
      text += line + indented(term.help, width) + "\n";
    }
  }
  if (!info.options.empty()) {
    std::size_t width = 0;
    for (const Option &option : info.options) width = std::max(width, optionSynopsis(option).size());
    // As for the terms, but with a gap of three: a longest synopsis of 10 gives column 15.
    width += 2 + 3;
    text += '\n';
    for (const Option &option : info.options) {
      std::string line = "  " + optionSynopsis(option);
      line.resize(width, ' ');
      text += line + indented(option.help, width) + "\n";
    }
  }
  // Notes and examples go in verbatim, so each must bring its own final newline.
  if (info.notes != nullptr) {
    text += '\n';
    text += info.notes;
  }
  if (info.examples != nullptr) {
    text += "\nExamples:\n";
    text += info.examples;
  }
  return text;
}

std::string toolHelp() {
  std::string text =
      "usage: errorlog COMMAND [OPTION...] [ARG...]\n"
      "\n"
      "Decodes the status codes of the storage-management family, writes its log\n"
      "lines and reads them back.\n"
      "\n"
      "commands:\n";
  for (const Command &command : commandTable()) {
    std::string line = std::string("  ") + command.name;
    if (*command.info.operands != '\0') line += std::string(" ") + command.info.operands;
    // Summaries start at column 28. A line of 28 or more characters gets one space instead, so one
    // of 30 puts its summary at column 31.
    line.resize(std::max<std::size_t>(line.size() + 1, 28), ' ');
    text += line + command.info.summary + "\n";
  }
  text +=
      "\n"
      "options:\n"
      "  --help      this text (also -h); 'errorlog help COMMAND' for one command\n"
      "  --version   the tool's version (also -V)\n"
      "\n"
      "Exit status: 0 on success; 1 when the library reports a failure or output\n"
      "cannot be written; 2 on a bad command line or input.\n";
  return text;
}

}  // namespace errorlog::tool
