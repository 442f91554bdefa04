// errorlog tool: ship, log files followed into a PostgreSQL table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.hpp"
#include "json_line.hpp"
#include "logread/compressed/decompressor.hpp"
#include "logread/followed_file.hpp"
#include "logread/line_grammar.hpp"
#include "logread/input_error.hpp"
#include "report.hpp"
#include "ship/database.hpp"
#include "ship/retry.hpp"
#include "ship/ship_state.hpp"
#include "ship/shipped_path.hpp"
#include "system.hpp"

namespace errorlog::tool {

namespace {

enum : int {
  kDatabase = kFirstLongOption,
  kState,
  kHost,
  kOnce,
};

constexpr Option kOptions[] = {
    {"database", kDatabase, "CONNINFO",
     "the database, as a libpq connection string or URI\n"
     "('host=db1 dbname=logs user=shipper' or\n"
     "'postgresql://db1/logs'); empty or not given: libpq's\n"
     "PGHOST, PGDATABASE, PGUSER... A password is refused\n"
     "here: ~/.pgpass or the file PGPASSFILE names holds it"},
    {"state", kState, "FILE", "where what was shipped is kept between runs (needed)"},
    {"host", kHost, "NAME", "the host the records are stored under (default: this\nmachine's name)"},
    {"once", kOnce, nullptr, "ship what the files hold now, then exit"},
};

using ship::Database;
using ship::PathState;
using ship::ShippedPath;
using ship::ShipState;

// What a batch may hold before it is stored, and how long a record may
// wait in it: large enough that a transaction's cost is shared by many
// records, small enough that memory stays bounded and a record is in the
// table within a second of its line.
constexpr std::size_t kBatchBytes = 4 << 20;
constexpr std::chrono::milliseconds kLongestWait{500};
// Followed files quiet this long close their open dumps, as parse does.
constexpr std::chrono::milliseconds kQuietBeforeClosing{1000};
// The longest wait for news, so that a stop signal is seen soon.
constexpr int kLongestSleepMs = 200;

std::string thisHost() {
  std::string name = hostName();
  if (name.empty()) throw inputError("cannot tell this machine's name: give --host");
  return name;
}

// Refuses a file that is no log of the library, by its first line: a file
// named by mistake (a compressed rotation, a configuration file) would
// otherwise be stored line by line as unparsed records. A file without a
// whole first line yet is taken as it comes.
void checkIsLog(const std::string &path) {
  const int fd = openForReading(path);
  if (fd < 0) return;  // the follower says why, or waits for it
  char head[4096];
  const long n = readAt(fd, head, sizeof head, 0);
  closeDescriptor(fd);
  if (n <= 0) return;
  const std::string_view bytes(head, static_cast<std::size_t>(n));
  if (logread::compressionOf(bytes) != logread::Compression::none) {
    throw inputError("cannot ship " + shown(path) + ": it is " + std::string(logread::nameOf(logread::compressionOf(bytes))) +
                     "-compressed, a rotated log (errorlog parse reads it); ship follows the log being written");
  }
  const std::size_t end = bytes.find('\n');
  if (end == std::string_view::npos) return;
  std::string_view first = bytes.substr(0, end);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  logread::LogLine line;
  if (!logread::matchMessage(first, line)) {
    throw inputError("cannot ship " + shown(path) + ": its first line is not one of a log file: " + shown(first));
  }
}

// The state to start from: the stored one, checked to be of these files
// and this host, or a new one.
ShipState startingState(const std::string &statePath, const std::string &host, const std::vector<std::string> &paths) {
  ShipState fresh{host, {}};
  for (const std::string &path : paths) {
    PathState state;
    state.path = path;
    fresh.paths.push_back(state);
  }
  const auto stored = ship::readShipState(statePath);
  if (!stored) return fresh;
  std::vector<std::string> storedPaths;
  for (const PathState &path : stored->paths) storedPaths.push_back(path.path);
  std::vector<std::string> given = paths;
  std::sort(storedPaths.begin(), storedPaths.end());
  std::sort(given.begin(), given.end());
  if (stored->host != host || storedPaths != given) {
    throw inputError("the state file " + shown(statePath) + " is of other files or another host (" + shown(stored->host) +
                     ", " + std::to_string(storedPaths.size()) + " files): give it the same FILEs and --host, or another --state");
  }
  ShipState state{host, {}};
  for (const std::string &path : paths) {
    for (const PathState &kept : stored->paths) {
      if (kept.path == path) state.paths.push_back(kept);
    }
  }
  return state;
}

class Shipper {
 public:
  Shipper(std::string conninfo, std::string statePath, ShipState state)
      : database_(std::move(conninfo)), statePath_(std::move(statePath)), written_(std::move(state)) {}

  void connect() {
    for (;;) {
      std::string reason;
      const Database::Outcome outcome = database_.connect(reason);
      if (outcome == Database::Outcome::stored) break;
      if (outcome == Database::Outcome::refused) throw inputError(reason);
      retry_.failed(reason);
      if (!retry_.wait()) return;
    }
    retry_.succeeded();
  }

  void follow(bool once) {
    for (const PathState &path : written_.paths) {
      // A path never shipped from that is not there is most likely a
      // mistyped one: a run that ships what is there says so and fails,
      // one that follows says it waits, as the file may come.
      if (!path.known && !regularFileNumbers(path.path)) {
        if (once) throw inputError("cannot read " + shown(path.path) + ": no such file");
        reportError("ship: waiting for " + shown(path.path) + ", which does not exist yet");
      } else if (!path.known) {
        checkIsLog(path.path);
      }
      paths_.push_back(std::make_unique<ShippedPath>(path, written_.host, batch_, !once));
      if (!paths_.back()->notice().empty()) reportError("ship: " + paths_.back()->notice());
    }
  }

  // Reads, stores and waits until stopped, or with once until the files
  // hold nothing more. Returns false when stopped with records not stored.
  bool run(bool once) {
    using Clock = std::chrono::steady_clock;
    std::vector<logread::FollowedFile *> files;
    for (const auto &path : paths_) files.push_back(&path->followed());
    Clock::time_point quietSince = Clock::now();
    Clock::time_point batchSince = Clock::now();
    for (;;) {
      const bool wasEmpty = batch_.kept().empty();
      bool any = false;
      for (const auto &path : paths_) any = path->read(kBatchBytes) || any;
      const Clock::time_point now = Clock::now();
      if (wasEmpty && !batch_.kept().empty()) batchSince = now;
      if (stopAsked()) return store();
      if (any) {
        quietSince = now;
        if (batch_.kept().size() >= kBatchBytes || now - batchSince >= kLongestWait) {
          if (!store()) return false;
        }
        continue;
      }
      if (!store()) return false;
      bool open = false;
      for (const auto &path : paths_) open = open || path->hasOpenDumps();
      if (once || (open && now - quietSince >= kQuietBeforeClosing)) {
        for (const auto &path : paths_) path->closeDumps();
        if (!store()) return false;
        if (once) return true;
        continue;
      }
      int timeout = kLongestSleepMs;
      if (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kQuietBeforeClosing - (now - quietSince));
        timeout = std::min<int>(timeout, static_cast<int>(left.count()) + 1);
      }
      logread::waitForNews(files, timeout);
    }
  }

 private:

  // Stores the batch, trying again while the database is away, then moves
  // the state on: only what is committed is taken as shipped. False when a
  // stop came while the database was away.
  bool store() {
    if (!batch_.kept().empty()) {
      for (;;) {
        std::string reason;
        const Database::Outcome outcome = database_.store(batch_.kept(), reason);
        if (outcome == Database::Outcome::stored) break;
        if (outcome == Database::Outcome::refused) throw inputError("the database refused the records: " + reason);
        retry_.failed(reason);
        if (!retry_.wait()) return false;
      }
      retry_.succeeded();
      batch_.clear();
    }
    ShipState now{written_.host, {}};
    for (const auto &path : paths_) now.paths.push_back(path->resumePoint());
    if (now != written_) {
      ship::writeShipState(statePath_, now);
      written_ = std::move(now);
    }
    return true;
  }

  Database database_;
  std::string statePath_;
  ShipState written_;
  ship::Retry retry_;
  JsonLine batch_;
  std::vector<std::unique_ptr<ShippedPath>> paths_;
};

}  // namespace

constinit const CommandInfo kShipInfo = {
    .options = kOptions,
    .operands = "FILE...",
    .summary = "ship log files into a PostgreSQL table",
    .about = "Follows each FILE as parse --follow does, every line of every file that\n"
             "was at its path once, across rename, re-creation and truncation, and\n"
             "stores parse's objects in the table errorlog_records of a PostgreSQL\n"
             "database (share/errorlog/postgresql/schema.sql makes it), one row an\n"
             "object and a column a member, with host, file (the FILE given), file_id\n"
             "and offset added. host, file_id and offset are the row's key: file_id is\n"
             "DEVICE-INODE-HASH, the file's device, its inode number and a hash of its\n"
             "first line, which a rename keeps and a new file given a freed inode\n"
             "number does not.\n",
    .notes = "Nothing is lost and nothing stored twice: records go in one transaction\n"
             "a batch, and the state FILE moves on (written to a temporary file,\n"
             "flushed, renamed) only once it committed. A new run reads on from there;\n"
             "the records it makes again have keys stored already and are skipped.\n"
             "When the file shipped last was rotated meanwhile, it is found beside its\n"
             "path by its identity (app.log.1, app.log-DATE, not compressed) and read\n"
             "to its end first.\n"
             "A database that cannot be reached, or that goes, is tried again after\n"
             "0.25 s, then twice as long each time, at most every 8 s, with one line on\n"
             "standard error when it goes and one when it is back; nothing more is\n"
             "read meanwhile. SIGTERM and SIGINT store what was read, then exit.\n"
             "Exit status: 0; 1 when stopped while records could not be stored (they\n"
             "are read again at the next run); 2 for a bad command line, a FILE that\n"
             "cannot be read, a state file that is damaged or of other FILEs or\n"
             "another host, or a table that is missing or refuses the records.\n",
    .examples = "  $ errorlog ship --database 'host=db1 dbname=logs' --state /var/lib/errorlog/ship.state /var/log/errorlog/app.log\n"
                "      follows app.log into the database logs on db1 until stopped\n"
                "  $ errorlog codes --sql | psql logs\n"
                "      the description tables beside the records, to join codes to texts\n",
};

int runShip(const Invocation &invocation) {
  if (invocation.operands.empty()) throw usageError("no FILE to ship");
  const auto statePath = invocation.value(kState);
  if (!statePath || statePath->empty()) throw usageError("--state FILE is needed: it keeps what was shipped");
  const std::string conninfo = invocation.value(kDatabase).value_or("");
  if (const std::string problem = ship::connectionProblem(conninfo); !problem.empty()) {
    throw usageError("--database " + problem);
  }
  std::vector<std::string> paths = invocation.operands;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i] == "-") throw usageError("ship follows files, not standard input");
    if (std::find(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(i), paths[i]) != paths.begin() + static_cast<std::ptrdiff_t>(i)) {
      throw usageError("FILE given twice: " + shown(paths[i]));
    }
  }
  const auto host = invocation.value(kHost);
  if (host && host->empty()) throw usageError("--host: an empty name");
  const bool once = invocation.has(kOnce);

  Shipper shipper(conninfo, *statePath, startingState(*statePath, host ? *host : thisHost(), paths));
  catchStopSignals();
  shipper.connect();
  if (stopAsked()) return kExitOk;
  try {
    shipper.follow(once);
    if (!shipper.run(once)) {
      reportError("ship: stopped while the database was away: the records read since the last commit are read again at the next run");
      return kExitFailure;
    }
  } catch (const logread::InputError &error) {
    throw inputError("cannot read " + shown(error.path) + ": " + error.reason);
  }
  return kExitOk;
}

}  // namespace errorlog::tool
