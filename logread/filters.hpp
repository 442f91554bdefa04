// logread: which records a reader puts out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "record.hpp"

namespace errorlog::logread {

// Decimal digits without their leading zeros ("0" stays "0"): process ids
// are compared so.
constexpr std::string_view withoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The filters hold together: a record is put out when it passes all given.
struct Filters {
  KindSet kinds = kAllKinds;
  std::optional<std::string> module;
  std::optional<std::string> pid;  // without leading zeros
  std::optional<std::uint32_t> code;
  std::optional<LocalTime> since;
  std::optional<LocalTime> until;

  // Whether a filter reads a message line's fields: then records of other
  // lines are left out.
  bool onMessages() const { return module || pid || code || since || until; }

  bool shows(Kind kind) const { return (kinds & bitOf(kind)) != 0; }

  // Whether a message record passes.
  bool passes(const Record &record) const {
    if (!shows(record.kind)) return false;
    if (module && record.module != *module) return false;
    if (pid && withoutLeadingZeros(record.pid) != *pid) return false;
    if (code && (record.kind != Kind::err || record.code != *code)) return false;
    if (since && record.localTime() < *since) return false;
    if (until && record.localTime() > *until) return false;
    return true;
  }
};

}  // namespace errorlog::logread
