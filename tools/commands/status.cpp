// errorlog tool: describe and codes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "commands.hpp"
#include "input.hpp"
#include "output.hpp"
#include "report.hpp"
#include "status/sense_table.hpp"
#include "status/status_table.hpp"

namespace errorlog::tool {

namespace {

// Describes one word; a bad word is reported and skipped so that the other
// codes of the same run are still described.
bool describeWord(const std::string &word, bool json) {
  std::string error;
  const auto code = parseNumber(word, 0xFFFFFFFFu, "status code", error);
  if (!code) {
    reportError(error);
    return false;
  }
  printCode(*code, json);
  return true;
}

}  // namespace

int runDescribe(const Invocation &invocation) {
  const bool json = invocation.has(kOptionJson);
  bool allGood = true;
  if (!invocation.operands.empty()) {
    for (const std::string &word : invocation.operands) allGood = describeWord(word, json) && allGood;
  } else {
    Input input;
    std::string word;
    while (input.nextWord(word)) allGood = describeWord(word, json) && allGood;
  }
  return allGood ? kExitOk : kExitUsage;
}

int runCodes(const Invocation &invocation) {
  if (!invocation.operands.empty()) {
    throw usageError("codes: unexpected argument " + shown(invocation.operands.front()));
  }
  const bool json = invocation.has(kOptionJson);
  if (invocation.has(kOptionSense)) {
    for (const auto &row : status::kSenseRows) printSenseRow(row.asc, row.ascq, row.text, json);
  } else {
    for (const auto &row : status::kStatusRows) printStatusRow(row.code, row.text, json);
  }
  return kExitOk;
}

}  // namespace errorlog::tool
