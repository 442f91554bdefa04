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
    {"log",
     "usage: errorlog log [--console] [--file PATH] [--level N] [--module TAG] KIND ...\n"
     "\n"
     "Writes one log line through a logging handle, as a component would:\n"
     "  info MESSAGE          an informational line (level 2 and up)\n"
     "  err CODE MESSAGE      an error line with CODE and its description (level 1 and up)\n"
     "  syserr ERRNO MESSAGE  an error line with the system's error ERRNO and its text\n"
     "  data FILE|- MESSAGE   a header line and a hex dump of FILE's bytes, or of\n"
     "                        standard input's (level 3 and up)\n"
     "MESSAGE is logged as it stands; several words are joined with spaces.\n"
     "\n"
     "  --console      write to standard output (the default without --file)\n"
     "  --file PATH    append to the log file PATH\n"
     "  --level N      the handle's level, 0 to 255 (default 3)\n"
     "  --module TAG   the tag in every line, cut to 8 characters (default errorlog)\n"
     "\n"
     "A status code other than 0 from the library is printed on standard error\n"
     "with its description, and the exit status is 1.\n"},
};

}  // namespace

const char *toolHelp() {
  return "usage: errorlog COMMAND [OPTION...] [ARG...]\n"
         "\n"
         "Decodes the status codes of the storage-management family and writes its\n"
         "log lines.\n"
         "\n"
         "commands:\n"
         "  describe [CODE...]        describe status codes (or codes read from stdin)\n"
         "  sense STATUS [BYTE...]    fold completion status and sense data into a code\n"
         "  codes [--sense]           list the status table or the firmware error table\n"
         "  log KIND ...              write a log line: info, err, syserr or data\n"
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
