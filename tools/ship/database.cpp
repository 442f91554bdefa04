// errorlog ship: the store through libpq.
#include "database.hpp"

#include "libpq.hpp"


#include <cstring>

namespace errorlog::tool::ship {

namespace {

// The records come as JSON text, one object a line; COPY's CSV format with
// a quote and a delimiter that JSON text never holds (control characters
// are escaped in it) takes each line as one value without reading it.
constexpr char kCreateIncoming[] =
    "CREATE TEMPORARY TABLE IF NOT EXISTS errorlog_incoming (record jsonb) ON COMMIT DELETE ROWS";
constexpr char kCopyIncoming[] =
    "COPY errorlog_incoming (record) FROM STDIN (FORMAT csv, QUOTE E'\\x01', DELIMITER E'\\x02')";

// Every member parse writes, in a column of its own. A member a record does
// not have is NULL. The casts cannot fail on what the reader makes: numbers
// as written may be longer than a bigint (numeric), and a time of zeros,
// which a writer without a clock writes, is no timestamp (NULL).
constexpr char kInsert[] =
    "INSERT INTO errorlog_records (host, file, file_id, \"offset\", line, kind, \"time\", module, pid, tid, "
    "text, code, hex, description, status, sense_key, \"asc\", ascq, fields, errno, system_text, length, "
    "bytes, truncated, ambiguous, bytes_cut, undecided, attached, reason, \"first\", \"last\", headers, raw, "
    "cut) "
    "SELECT r->>'host', r->>'file', r->>'fileId', (r->>'offset')::bigint, (r->>'line')::bigint, r->>'kind', "
    "CASE WHEN r->>'time' >= '0001' THEN (r->>'time')::timestamp END, r->>'module', (r->>'pid')::numeric, "
    "(r->>'tid')::numeric, r->>'text', (r->>'code')::bigint, r->>'hex', r->>'description', "
    "(r->>'status')::integer, (r->>'senseKey')::integer, (r->>'asc')::integer, (r->>'ascq')::integer, "
    "r->>'fields', (r->>'errno')::numeric, r->>'systemText', (r->>'length')::numeric, r->>'bytes', "
    "(r->>'truncated')::boolean, (r->>'ambiguous')::boolean, (r->>'bytesCut')::boolean, r->'undecided', "
    "(r->>'attached')::boolean, r->>'reason', (r->>'first')::bigint, (r->>'last')::bigint, r->'headers', "
    "r->>'raw', (r->>'cut')::boolean "
    "FROM (SELECT record AS r FROM errorlog_incoming) AS incoming "
    "ON CONFLICT (host, file_id, \"offset\") DO NOTHING";

std::string firstLine(const char *message) {
  std::string text = message != nullptr ? message : "";
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// Whether an error is the server's or the network's passing state rather
// than something about the table or the rows: the connection (08), the
// server shutting down or starting (57P), too little room or memory (53),
// and a transaction that lost a conflict (40).
bool isPassing(const char *state) {
  if (state == nullptr || std::strlen(state) != 5) return true;
  return std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0 ||
         std::strncmp(state, "53", 2) == 0 || std::strncmp(state, "40", 2) == 0;
}

// A NUL byte, which a line may hold and PostgreSQL's text cannot, as
// U+FFFD: "\u0000" (six bytes) becomes "\ufffd", where its backslash is
// an escape's and not the second of an escaped backslash. Rows without one
// are sent as they are.
std::string_view withoutNul(std::string_view rows, std::string &copy) {
  constexpr std::string_view kNul = "\\u0000";
  std::size_t at = rows.find(kNul);
  if (at == std::string_view::npos) return rows;
  copy.assign(rows);
  for (; at != std::string_view::npos; at = copy.find(kNul, at + 1)) {
    std::size_t backslashes = 0;
    while (at > backslashes && copy[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) copy.replace(at, kNul.size(), "\\ufffd");
  }
  return copy;
}

}  // namespace

std::string connectionProblem(const std::string &conninfo) {
  char *error = nullptr;
  PQconninfoOption *options = libpq().PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    std::string reason = error != nullptr ? firstLine(error) : std::string("out of memory");
    if (error != nullptr) libpq().PQfreemem(error);
    return "not a connection string or URI: " + reason;
  }
  bool password = false;
  for (const PQconninfoOption *option = options; option->keyword != nullptr; ++option) {
    if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr && option->val[0] != '\0') {
      password = true;
    }
  }
  libpq().PQconninfoFree(options);
  if (password) return "holds a password: put it in ~/.pgpass, or the file PGPASSFILE names, instead";
  return {};
}

struct Database::Connection {
  PGconn *pg = nullptr;
  ~Connection() {
    if (pg != nullptr) libpq().PQfinish(pg);
  }
};

Database::Database(std::string conninfo) : conninfo_(std::move(conninfo)) {}

Database::~Database() = default;

Database::Outcome Database::fail(const char *what, std::string &reason, const void *result) {
  const auto *res = static_cast<const PGresult *>(result);
  const char *state = res != nullptr ? libpq().PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const char *message = res != nullptr ? libpq().PQresultErrorMessage(res) : nullptr;
  if (message == nullptr || message[0] == '\0') message = libpq().PQerrorMessage(connection_->pg);
  reason = std::string(what) + ": " + firstLine(message);
  const bool lost = libpq().PQstatus(connection_->pg) != CONNECTION_OK || isPassing(state);
  if (lost) connection_.reset();
  return lost ? Outcome::away : Outcome::refused;
}

Database::Outcome Database::connect(std::string &reason) {
  if (connection_) return Outcome::stored;
  connection_ = std::make_unique<Connection>();
  const char *keywords[] = {"dbname", "fallback_application_name", nullptr};
  const char *values[] = {conninfo_.c_str(), "errorlog ship", nullptr};
  connection_->pg = libpq().PQconnectdbParams(keywords, values, 1);
  if (connection_->pg == nullptr || libpq().PQstatus(connection_->pg) != CONNECTION_OK) {
    reason = "cannot connect: " + firstLine(connection_->pg != nullptr ? libpq().PQerrorMessage(connection_->pg) : "out of memory");
    connection_.reset();
    return Outcome::away;
  }
  // The table is checked once a connection: preparing the INSERT names every
  // column and needs the unique key the conflict is told by.
  for (const char *statement : {kCreateIncoming}) {
    PGresult *result = libpq().PQexec(connection_->pg, statement);
    if (libpq().PQresultStatus(result) != PGRES_COMMAND_OK) {
      const Outcome outcome = fail("cannot make the temporary table", reason, result);
      libpq().PQclear(result);
      return outcome;
    }
    libpq().PQclear(result);
  }
  PGresult *result = libpq().PQprepare(connection_->pg, "errorlog_insert", kInsert, 0, nullptr);
  if (libpq().PQresultStatus(result) != PGRES_COMMAND_OK) {
    const Outcome outcome = fail("the table errorlog_records does not take the records", reason, result);
    libpq().PQclear(result);
    return outcome;
  }
  libpq().PQclear(result);
  return Outcome::stored;
}

Database::Outcome Database::store(std::string_view rows, std::string &reason) {
  const Outcome connected = connect(reason);
  if (connected != Outcome::stored) return connected;
  PGconn *pg = connection_->pg;
  const auto command = [&](const char *sql, const char *what) {
    PGresult *result = libpq().PQexec(pg, sql);
    const Outcome outcome = libpq().PQresultStatus(result) == PGRES_COMMAND_OK ? Outcome::stored : fail(what, reason, result);
    libpq().PQclear(result);
    return outcome;
  };
  // A failed step leaves the transaction to be rolled back, keeping the
  // step's reason rather than the roll-back's.
  const auto rollBack = [&] {
    if (!connection_) return;
    const std::string kept = reason;
    command("ROLLBACK", "cannot roll back");
    reason = kept;
  };
  Outcome outcome = command("BEGIN", "cannot begin a transaction");
  if (outcome != Outcome::stored) return outcome;
  PGresult *result = libpq().PQexec(pg, kCopyIncoming);
  if (libpq().PQresultStatus(result) != PGRES_COPY_IN) {
    outcome = fail("cannot copy the records", reason, result);
    libpq().PQclear(result);
    return outcome;
  }
  libpq().PQclear(result);
  std::string copy;
  rows = withoutNul(rows, copy);
  // PQputCopyData takes an int's worth at a time.
  constexpr std::size_t kPiece = 1 << 20;
  bool sent = true;
  for (std::size_t at = 0; sent && at < rows.size(); at += kPiece) {
    const std::size_t size = rows.size() - at < kPiece ? rows.size() - at : kPiece;
    sent = libpq().PQputCopyData(pg, rows.data() + at, static_cast<int>(size)) == 1;
  }
  if (libpq().PQputCopyEnd(pg, sent ? nullptr : "the records could not be sent") != 1) return fail("cannot copy the records", reason, nullptr);
  bool copied = true;
  while ((result = libpq().PQgetResult(pg)) != nullptr) {
    if (copied && libpq().PQresultStatus(result) != PGRES_COMMAND_OK) {
      outcome = fail("cannot copy the records", reason, result);
      copied = false;
    }
    libpq().PQclear(result);
    if (!connection_) return outcome;
  }
  if (!copied) {
    rollBack();
    return outcome;
  }
  result = libpq().PQexecPrepared(pg, "errorlog_insert", 0, nullptr, nullptr, nullptr, 0);
  if (libpq().PQresultStatus(result) != PGRES_COMMAND_OK) {
    outcome = fail("cannot store the records", reason, result);
    libpq().PQclear(result);
    rollBack();
    return outcome;
  }
  libpq().PQclear(result);
  return command("COMMIT", "cannot commit");
}

}  // namespace errorlog::tool::ship
