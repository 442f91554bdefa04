// errorlog tool: describe, sense and codes.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "arguments.hpp"
#include "commands.hpp"
#include "output.hpp"
#include "status/sense_table.hpp"
#include "status/status_table.hpp"

namespace errorlog::tool {

namespace {

// Runs the describe, sense and codes commands. Each splits its arguments into options and operands
// first and returns kExitUsage with a reported message when that fails; results go to the print
// helpers, which are told whether --json was given. describe takes any number of status words,
// sense builds one code from a completion status and its sense bytes, and codes lists one of two
// tables.
constexpr OptionSpec kJson{"--json", false};
constexpr OptionSpec kSense{"--sense", false};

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

int runDescribe(const Args &args) {
  std::string error;
  const auto line = splitOptions(args, {kJson}, error);
  if (!line) {
    reportError(error);
    return kExitUsage;
  }
  const bool json = line->has(kJson.name);
  bool allGood = true;
  if (!line->operands.empty()) {
    // describeWord stands left of && so that it runs for each word, even after a bad one. With one
    // bad word among three, the other two are still printed and the run returns kExitUsage.
    for (const std::string &word : line->operands) allGood = describeWord(word, json) && allGood;
  } else {
    // Without operands the words come from standard input, split at whitespace. Empty input
    // describes nothing and returns kExitOk.
    std::string word;
    while (std::cin >> word) allGood = describeWord(word, json) && allGood;
  }
  return allGood ? kExitOk : kExitUsage;
}

int runSense(const Args &args) {
  std::string error;
  const auto line = splitOptions(args, {kJson}, error);
  if (!line) {
    reportError(error);
    return kExitUsage;
  }
  if (line->operands.empty()) {
    reportError("sense: missing STATUS (see 'errorlog sense --help')");
    return kExitUsage;
  }
  const auto status = parseNumber(line->operands.front(), 0xFFu, "completion status", error);
  std::vector<std::uint8_t> sense;
  // The check for missing operands above makes begin() + 1 valid; with a status alone the range of
  // sense bytes is empty. The || stops at a bad status, so error still holds that message.
  if (!status || !parseHexBytes(Args(line->operands.begin() + 1, line->operands.end()), sense, error)) {
    reportError(error);
    return kExitUsage;
  }
  const StatusCode code = formKELMErrorCode(static_cast<std::uint8_t>(*status), sense.data(),
                                            static_cast<std::uint32_t>(sense.size()));
  printCode(code, line->has(kJson.name));
  return kExitOk;
}

int runCodes(const Args &args) {
  std::string error;
  const auto line = splitOptions(args, {kJson, kSense}, error);
  if (!line) {
    reportError(error);
    return kExitUsage;
  }
  if (!line->operands.empty()) {
    reportError("codes: unexpected argument '" + line->operands.front() + "'");
    return kExitUsage;
  }
  const bool json = line->has(kJson.name);
  if (line->has(kSense.name)) {
    for (const auto &row : status::kSenseRows) printSenseRow(row.asc, row.ascq, row.text, json);
  } else {
    for (const auto &row : status::kStatusRows) printStatusRow(row.code, row.text, json);
  }
  return kExitOk;
}

}  // namespace errorlog::tool
