// errorlog ship: where shipping stands, kept in a small file between runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_key.hpp"

namespace errorlog::tool::ship {

// How far one followed path is shipped: every record of the lines of the
// file it names before position is in the store, and the line there is
// number line + 1. known is false until a file was found at the path;
// head may be shorter than a whole first line only when position is 0.
struct PathState {
  std::string path;
  bool known = false;
  FileIdentity identity;
  std::string head;
  std::uint64_t position = 0;
  std::uint64_t line = 0;

  bool operator==(const PathState &) const = default;
};

struct ShipState {
  std::string host;
  std::vector<PathState> paths;

  bool operator==(const ShipState &) const = default;
};

// The most bytes a state file may have: a line a path, each at most a few
// kilobytes.
inline constexpr std::size_t kMaxStateBytes = 1 << 20;

// Reads the state file at path: nothing when there is none; throws Failure
// (exit status 2) when it cannot be read or is not a whole state file, for
// one that was cut short or edited is not guessed at.
std::optional<ShipState> readShipState(const std::string &path);

// Writes state to path so that a crash at any moment leaves the old state
// or the new one: a temporary file in the same directory, written and
// flushed to the disk, renamed over path, and the directory flushed too.
// Throws Failure when it cannot.
void writeShipState(const std::string &path, const ShipState &state);

// The text of a state file, and back; readShipText returns nothing for one
// that is not whole or not well formed.
std::string shipStateText(const ShipState &state);
std::optional<ShipState> readShipText(const std::string &text);

}  // namespace errorlog::tool::ship
