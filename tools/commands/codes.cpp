// errorlog tool: codes, the two description tables listed.
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "output.hpp"
#include "report.hpp"
#include "status/sense_table.hpp"
#include "status/status_table.hpp"

namespace errorlog::tool {

namespace {

// Keys run on from 256: kSense is 256, kJson 257 and kSql 258. They count only within this
// command, so another may give its own kJson a different number.
enum : int { kSense = kFirstLongOption, kJson, kSql };

constexpr Option kOptions[] = {
    {"sense", kSense, nullptr,
     "list the firmware error table instead: ASC, a tab, ASCQ, a tab\n"
     "and the description"},
    {"json", kJson, nullptr, "one JSON object a row"},
    {"sql", kSql, nullptr,
     "both tables as SQL for PostgreSQL: errorlog_status_codes and\n"
     "errorlog_sense_codes made if missing and their rows put in or\n"
     "brought up to date, to join a stored record's code to its text"},
};

// A text as an SQL string literal, with standard_conforming_strings on:
// only the quote is doubled.
std::string sqlString(const char *text) {
  // The result carries its own quotes, so callers must not add any: drive's becomes 'drive''s'.
  std::string literal = "'";
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c == '\'') literal += '\'';
    literal += *c;
  }
  return literal + "'";
}

// Prints one script that can be run again. The SET comes first because the literals made by
// sqlString rely on it, and the transaction makes the tables and rows take effect together or not
// at all.
void printSql() {
  // The name "asc" is quoted here and in the inserts because ASC is a reserved word in SQL. The
  // code column is bigint because an unsigned 32-bit code can pass the largest integer,
  // 2147483647.
  std::printf(
      "SET standard_conforming_strings = on;\n"
      "BEGIN;\n"
      "CREATE TABLE IF NOT EXISTS errorlog_status_codes (code bigint PRIMARY KEY, hex text NOT NULL, "
      "description text NOT NULL);\n"
      "CREATE TABLE IF NOT EXISTS errorlog_sense_codes (\"asc\" integer, ascq integer, description text NOT NULL, "
      "PRIMARY KEY (\"asc\", ascq));\n");
  for (const auto &row : status::kStatusRows) {
    // A code already stored has its hex and description replaced, so a second run neither fails
    // nor doubles rows. A row whose code has left the table is not deleted. The string from
    // sqlString lives until printf returns, which keeps its c_str() valid.
    std::printf("INSERT INTO errorlog_status_codes VALUES (%u, '0x%x', %s) ON CONFLICT (code) DO UPDATE SET hex = "
                "EXCLUDED.hex, description = EXCLUDED.description;\n",
                row.code, row.code, sqlString(row.text).c_str());
  }
  for (const auto &row : status::kSenseRows) {
    // The conflict target is the pair, matching the primary key: one ASC may appear in many rows
    // with different ASCQs.
    std::printf("INSERT INTO errorlog_sense_codes VALUES (%u, %u, %s) ON CONFLICT (\"asc\", ascq) DO UPDATE SET "
                "description = EXCLUDED.description;\n",
                row.asc, row.ascq, sqlString(row.text).c_str());
  }
  std::printf("COMMIT;\n");
}

}  // namespace

// The extern declaration in commands.hpp gives this const object external linkage, which the
// command table needs to refer to it from another file.
constinit const CommandInfo kCodesInfo = {
    .options = kOptions,
    .operands = "",
    .summary = "list the status table, or the firmware error table",
    .about = "Lists the status table, one row a line: the code in hexadecimal, a tab and\n"
        "its description.\n",
    .examples = "  $ errorlog codes --sense | grep 'rebuild is'\n"
        "      the firmware errors about a rebuild\n"
        "  $ errorlog codes --json\n"
        "      the status table for a script\n"
        "  $ errorlog codes --sql | psql logs\n"
        "      the tables beside the records errorlog ship stores\n",
};

int runCodes(const Invocation &invocation) {
  if (!invocation.operands.empty()) throw usageError("unexpected argument " + shown(invocation.operands.front()));
  const bool json = invocation.has(kJson);
  if (invocation.has(kSql)) {
    // Checked before anything is printed, so a refused combination leaves no partial script on
    // standard output.
    if (json || invocation.has(kSense)) throw usageError("--sql lists both tables, and as SQL alone");
    printSql();
    return kExitOk;
  }
  // --json combines with either table: it changes only how each row is printed, not which rows
  // are.
  if (invocation.has(kSense)) {
    for (const auto &row : status::kSenseRows) printSenseRow(row.asc, row.ascq, row.text, json);
  } else {
    for (const auto &row : status::kStatusRows) printStatusRow(row.code, row.text, json);
  }
  return kExitOk;
}

}  // namespace errorlog::tool
