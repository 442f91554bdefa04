// logread: which records a reader puts out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record.hpp"

namespace errorlog::logread {

// Decimal digits without their leading zeros ("0" stays "0"): process ids
// are compared so.
constexpr std::string_view withoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The filters hold together: a record is put out when it passes all given.
// A list filter passes a record whose field is any of its values; an empty
// one passes every record.
struct Filters {
  KindSet kinds = kAllKinds;
  std::vector<std::string> modules;
  std::vector<std::string> pids;  // without leading zeros
  std::vector<std::uint32_t> codes;
  std::optional<LocalTime> since;
  std::optional<LocalTime> until;

  // Whether a filter reads a message line's fields: then records of other
  // lines are left out.
  bool onMessages() const { return !modules.empty() || !pids.empty() || !codes.empty() || since || until; }

  bool shows(Kind kind) const { return (kinds & bitOf(kind)) != 0; }

  // Whether a message record passes.
  bool passes(const Record &record) const {
    if (!shows(record.kind)) return false;
    if (!modules.empty() && !anyIs(modules, record.module)) return false;
    if (!pids.empty() && !anyIs(pids, withoutLeadingZeros(record.pid))) return false;
    if (!codes.empty() && (record.kind != Kind::err || !anyIs(codes, record.code))) return false;
    if (since && record.localTime() < *since) return false;
    if (until && record.localTime() > *until) return false;
    return true;
  }

 private:
  template <typename T, typename V>
  static bool anyIs(const std::vector<T> &values, const V &value) {
    for (const T &candidate : values) {
      if (candidate == value) return true;
    }
    return false;
  }
};

}  // namespace errorlog::logread
