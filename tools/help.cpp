// errorlog tool: help texts.
#include <cstring>
#include <string>

#include "commands.hpp"

namespace errorlog::tool {

namespace {

struct CommandHelp {
  const char *name;
  const char *text;
};

constexpr CommandHelp kCommandHelp[] = {
    {"describe",
     "usage: errorlog describe [--json] [CODE...]\n"
     "\n"
     "Prints the description of each status CODE, one line a code: the code in\n"
     "hexadecimal, a tab and its description; for a sense-derived code a further\n"
     "tab and its fields (completion status, sense key, ASC, ASCQ).\n"
     "CODE is decimal, or hexadecimal after 0x, from 0 to 0xffffffff. With no CODE,\n"
     "codes are read from standard input, separated by white space.\n"
     "\n"
     "  --json   one JSON object a line: code, hex, description, and for\n"
     "           sense-derived codes status, senseKey, asc, ascq and fields\n"},
    {"sense",
     "usage: errorlog sense [--json] STATUS [BYTE...]\n"
     "\n"
     "Folds a command's completion STATUS (0 to 0xff) and its fixed-format SCSI\n"
     "sense data into a status code and prints it as 'describe' does. The sense\n"
     "bytes are hexadecimal, as separate words ('70 00 05'), as one run of digits\n"
     "('700005'), or as 0xHH words. The sense key is read from byte 2, ASC and\n"
     "ASCQ from bytes 12 and 13.\n"
     "\n"
     "  --json   print the code as a JSON object, as 'describe --json' does\n"},
    {"codes",
     "usage: errorlog codes [--sense] [--json]\n"
     "\n"
     "Lists the status table, one row a line: the code in hexadecimal, a tab and\n"
     "its description.\n"
     "\n"
     "  --sense  list the firmware error table instead: ASC, a tab, ASCQ, a tab\n"
     "           and the description\n"
     "  --json   one JSON object a row\n"},
};

}  // namespace

const char *toolHelp() {
  return "usage: errorlog COMMAND [OPTION...] [ARG...]\n"
         "\n"
         "Decodes the status codes of the storage-management family.\n"
         "\n"
         "commands:\n"
         "  describe [CODE...]        describe status codes (or codes read from stdin)\n"
         "  sense STATUS [BYTE...]    fold completion status and sense data into a code\n"
         "  codes [--sense]           list the status table or the firmware error table\n"
         "\n"
         "options:\n"
         "  --help      this text; 'errorlog COMMAND --help' for one command\n"
         "  --version   the tool's version\n"
         "\n"
         "Exit status: 0 on success, 1 when the library reports a failure, 2 on a bad\n"
         "command line or input.\n";
}

const char *commandHelp(const std::string &command) {
  for (const CommandHelp &help : kCommandHelp) {
    if (command == help.name) return help.text;
  }
  return nullptr;
}

}  // namespace errorlog::tool
