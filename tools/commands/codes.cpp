// errorlog tool: codes, the two description tables listed.
#include "commands.hpp"
#include "output.hpp"
#include "report.hpp"
#include "status/sense_table.hpp"
#include "status/status_table.hpp"

namespace errorlog::tool {

namespace {

enum : int { kSense = kFirstLongOption, kJson };

constexpr Option kOptions[] = {
    {"sense", kSense, nullptr,
     "list the firmware error table instead: ASC, a tab, ASCQ, a tab\n"
     "and the description"},
    {"json", kJson, nullptr, "one JSON object a row"},
};

}  // namespace

constinit const CommandInfo kCodesInfo = {
    .options = kOptions,
    .operands = "",
    .summary = "list the status table, or the firmware error table",
    .about = "Lists the status table, one row a line: the code in hexadecimal, a tab and\n"
        "its description.\n",
    .examples = "  $ errorlog codes --sense | grep 'rebuild is'\n"
        "      the firmware errors about a rebuild\n"
        "  $ errorlog codes --json\n"
        "      the status table for a script\n",
};

int runCodes(const Invocation &invocation) {
  if (!invocation.operands.empty()) throw usageError("unexpected argument " + shown(invocation.operands.front()));
  const bool json = invocation.has(kJson);
  if (invocation.has(kSense)) {
    for (const auto &row : status::kSenseRows) printSenseRow(row.asc, row.ascq, row.text, json);
  } else {
    for (const auto &row : status::kStatusRows) printStatusRow(row.code, row.text, json);
  }
  return kExitOk;
}

}  // namespace errorlog::tool
