// errorlog ship: the store, a PostgreSQL table reached through libpq.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace errorlog::tool::ship {

// The table the records go into, made by share/errorlog/postgresql/schema.sql.
inline constexpr char kRecordTable[] = "errorlog_records";

// Why a connection string is refused, or empty when it is taken: one that
// cannot be read, or that holds a password, which would be in the process
// list and the shell's history (~/.pgpass or PGPASSFILE hold it instead).
std::string connectionProblem(const std::string &conninfo);

// One connection, made again whenever it is lost.
class Database {
 public:
  enum class Outcome {
    stored,   // committed
    away,     // not reached, or the connection went: try again later
    refused,  // the table is missing or not as this version writes it, or the rows were refused
  };

  explicit Database(std::string conninfo);
  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;

  // Connects if not connected, and checks that the table takes the rows.
  Outcome connect(std::string &reason);
  // Stores rows, JSON objects of parse's records with their keys, one a
  // line, in one transaction: COPY into a temporary table, then an INSERT
  // that skips every row whose key (host, file_id, offset) is stored
  // already. A row stored before is thus never stored twice, so that a
  // batch whose COMMIT was not acknowledged can simply be sent again.
  Outcome store(std::string_view rows, std::string &reason);

 private:
  struct Connection;
  Outcome fail(const char *what, std::string &reason, const void *result);
  std::string conninfo_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace errorlog::tool::ship
