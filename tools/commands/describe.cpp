// errorlog tool: describe, the description of each status code.
#include <cstdint>
#include <string>

#include "arguments.hpp"
#include "commands.hpp"
#include "input.hpp"
#include "output.hpp"
#include "report.hpp"

namespace errorlog::tool {

namespace {

// This kJson is 256, while codes has 257 under the same name; each is looked up only in its own
// command's invocation.
enum : int { kJson = kFirstLongOption };

constexpr Option kOptions[] = {
    {"json", kJson, nullptr,
     "one JSON object a line: code, hex, description, and for\n"
     "sense-derived codes status, senseKey, asc, ascq and fields"},
};

// Describes one word; a bad word is reported and skipped so that the other
// codes of the same run are still described.
bool describeWord(const std::string &word, bool json) {
  std::string error;
  // The bound is the largest 32-bit value, so 0xffffffff is accepted. When no number comes back,
  // error holds the message to report.
  const auto code = parseNumber(word, 0xFFFFFFFFu, "status code", error);
  if (!code) {
    reportError(error);
    return false;
  }
  printCode(*code, json);
  return true;
}

}  // namespace

// The help promises exit status 2 for a bad word; runDescribe keeps that promise through allGood,
// so change the two together.
constinit const CommandInfo kDescribeInfo = {
    .options = kOptions,
    .operands = "[CODE...]",
    .summary = "describe status codes (or codes read from stdin)",
    .about = "Prints the description of each status CODE, one line a code: the code in\n"
        "hexadecimal, a tab and its description; for a sense-derived code a further\n"
        "tab and its fields (completion status, sense key, ASC, ASCQ).\n"
        "CODE is decimal, or hexadecimal after 0x, from 0 to 0xffffffff. With no CODE,\n"
        "codes are read from standard input, separated by white space.\n",
    .notes = "A word that is not a code is reported and skipped, and the exit status is 2.\n",
    .examples = "  $ errorlog describe 0x4030 0x45885202\n"
        "      what the two codes mean\n"
        "  $ grep -o '(0x[0-9a-f]*)' app.log | tr -d '()' | sort -u | errorlog describe\n"
        "      every code a log mentions, once each\n",
};

int runDescribe(const Invocation &invocation) {
  const bool json = invocation.has(kJson);
  // Turns false at the first bad word and stays so, whatever follows.
  bool allGood = true;
  if (!invocation.operands.empty()) {
    // describeWord stands left of && so that it runs for every word; the other way round, the
    // first failure would short-circuit the rest. With 0x10 zz 0x20, both codes are still
    // described and the result is false.
    for (const std::string &word : invocation.operands) allGood = describeWord(word, json) && allGood;
  } else {
    // Made only when there are no operands, so a run given codes on the command line does not read
    // standard input.
    Input input;
    std::string word;
    while (input.nextWord(word)) allGood = describeWord(word, json) && allGood;
  }
  // Empty input leaves allGood true and counts as success.
  return allGood ? kExitOk : kExitUsage;
}

}  // namespace errorlog::tool
