// errorlog ship: one followed path read into records with their keys, and
// how far it is shipped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "json_line.hpp"
#include "logread/filters.hpp"
#include "logread/followed_file.hpp"
#include "logread/line_splitter.hpp"
#include "logread/reader.hpp"
#include "record_json.hpp"
#include "ship_state.hpp"

namespace errorlog::tool::ship {

// Reads a path as parse --follow does, every line of every file that was
// at it once, and writes each record as parse's JSON object with host,
// fileId and offset into a batch.
//
// It also keeps the last place where shipping may start again: a line
// before which the reader held nothing back, so that a new reader started
// there makes the same records of the lines after it. Every record of the
// lines before that place is in the batch once it is known.
class ShippedPath {
 public:
  // How long a rotated file found at the start is read on after its end,
  // for the lines of writers that opened it before it was renamed.
  static constexpr std::chrono::milliseconds kLateLines{1000};

  // Follows stored.path from where stored says it was shipped to: in the
  // file at the path when that is stored's file, else in the file rotation
  // renamed it to, read to its end before the path's file. waitForLate
  // false reads such a file to its end only (for a run that ships what the
  // files hold now).
  ShippedPath(const PathState &stored, const std::string &host, JsonLine &batch, bool waitForLate);
  ShippedPath(const ShippedPath &) = delete;
  ShippedPath &operator=(const ShippedPath &) = delete;

  // Reads what the path has now, until there is nothing more or the batch
  // holds limit bytes; false when nothing was read.
  bool read(std::size_t limit);
  // Nothing more comes for the open dumps: their records go out.
  void closeDumps();
  bool hasOpenDumps() const { return reader_.hasOpenDumps(); }
  // The place shipping starts again from, once the batch is stored.
  const PathState &resumePoint() const { return resume_; }
  // A line for the operator, such as a file shipped last that is gone;
  // empty for none.
  const std::string &notice() const { return notice_; }
  logread::FollowedFile &followed() { return *followed_; }

 private:
  void begin(const PathState &from);
  void beginNext();
  void feed(const logread::SourceLine &line, bool ended);
  void feedLines();
  void endOfFile();
  bool holdsNothing() const { return reader_.settled(); }
  void markAt(std::uint64_t position);
  bool drain(std::size_t limit);

  std::string path_;
  std::string host_;
  JsonLine &batch_;
  bool waitForLate_;
  logread::Filters filters_;
  RecordJson records_;
  logread::Reader reader_;
  logread::LineSplitter lines_;
  std::unique_ptr<logread::FollowedFile> followed_;

  PathState reading_;  // the file read now: identity and head once known; line, its first line's number - 1
  std::string fileId_;
  RecordJson::Key key_;
  std::uint64_t linesFed_ = 0;  // of the file read now, since reading started
  std::optional<std::uint64_t> lastEnd_;  // the end of the last line fed, when known
  PathState resume_;
  std::string notice_;

  // A rotated file read before the path's.
  int drainFd_ = -1;
  std::string drainName_;
  std::uint64_t drainPosition_ = 0;
  std::chrono::steady_clock::time_point drainQuietSince_{};
};

}  // namespace errorlog::tool::ship
