// errorlog tool: the filter options of the commands that read log files
// (parse, and what reads the same records): their entries in a command's
// options and the filters they make.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "commands.hpp"
#include "logread/filters.hpp"

namespace errorlog::tool {

// Keys above any a command numbers for its own options.
enum : int {
  kFilterKind = kFirstLongOption + 1000,
  kFilterModule,
  kFilterPid,
  kFilterCode,
  kFilterSince,
  kFilterUntil,
};

inline constexpr std::array<Option, 6> kFilterOptions = {{
    {"kind", kFilterKind, "KIND", "only objects of these kinds (a comma list; may be repeated)"},
    {"module", kFilterModule, "TAG", "only message lines of these modules (a comma list; may be\nrepeated)"},
    {"pid", kFilterPid, "N", "only message lines of these processes (a comma list; may be\nrepeated)"},
    {"code", kFilterCode, "CODE",
     "only err lines of these status codes, decimal or 0x hex (a\ncomma list; may be repeated)"},
    {"since", kFilterSince, "TIME",
     "only message lines at or after TIME, local time as\n"
     "YYYY-MM-DD, YYYY-MM-DDThh:mm:ss or 'YYYY-MM-DD hh:mm:ss'"},
    {"until", kFilterUntil, "TIME", "only message lines at or before TIME (a date: all of that day)"},
}};

// A command's own options followed by others, such as kFilterOptions.
template <std::size_t Own, std::size_t More>
constexpr std::array<Option, Own + More> joinOptions(const std::array<Option, Own> &own,
                                                     const std::array<Option, More> &more) {
  std::array<Option, Own + More> all{};
  for (std::size_t i = 0; i < Own; ++i) all[i] = own[i];
  for (std::size_t i = 0; i < More; ++i) all[Own + i] = more[i];
  return all;
}

// The filters the invocation's filter options ask for; a bad value throws
// a usage Failure.
logread::Filters filtersOf(const Invocation &invocation);

// "start, info, ... or torn", from the one list of kinds.
std::string kindList();

}  // namespace errorlog::tool
