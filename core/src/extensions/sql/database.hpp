#pragma once
// One open SQLite database file. Not thread-safe: one thread at a time.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace ombrix::ext::sql {

struct QueryResult {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

struct Statement {
  std::string query;
  Json values = Json::array();
};

class Database {
 public:
  // Opens the file, creating it when missing, with foreign keys enforced, a
  // busy timeout and extension loading off. No other database can be
  // attached to it (ATTACH and VACUUM INTO are refused).
  static Result<Database> open(const std::filesystem::path& file);

  // Runs one statement with its values bound. A query that holds more than
  // one statement, or one that begins, ends or marks a transaction, is refused.
  Result<QueryResult> execute(std::string_view query, const Json& values);
  // Runs one statement and answers its rows as objects from column name to value.
  Result<Json> select(std::string_view query, const Json& values);
  // The same rows written straight to JSON text (an array of objects, columns
  // in the order the query names them). Fails once the text would pass
  // `max_bytes`, so a huge answer costs at most that much memory.
  Result<std::string> select_json_text(std::string_view query, const Json& values, std::size_t max_bytes);
  // Runs every statement in one transaction: all take effect or none, and a
  // failure answers the failing statement's error. A batch holding a
  // statement that begins, ends or marks a transaction (BEGIN, COMMIT, END,
  // ROLLBACK, SAVEPOINT, RELEASE) is refused before any statement runs.
  Result<std::vector<QueryResult>> execute_batch(const std::vector<Statement>& statements);

  // Runs a script of our own (several statements, no values): migrations.
  Result<> run_script(const std::string& sql);
  // Runs `body` between BEGIN IMMEDIATE and COMMIT; rolls back when it fails.
  Result<> transaction(const std::function<Result<>()>& body);

 private:
  using DatabasePtr = Handle<sqlite3, sqlite3_close_v2>;
  using StatementPtr = Handle<sqlite3_stmt, sqlite3_finalize>;

  // What the authorizer saw of the statement being prepared or run. On the
  // heap so that its address, which SQLite keeps, survives moves.
  struct Watch {
    bool running = false;  // inside sqlite3_step
    bool controls_transaction = false;
    std::string refusal;  // why the authorizer refused, if it did
  };
  static int authorize(void* watch, int action, const char* arg1, const char* arg2, const char* db,
                       const char* trigger);

  explicit Database(sqlite3* db);

  // Prepares the single statement of `query` and binds its values.
  Result<StatementPtr> prepare(std::string_view query, const Json& values);
  // Steps `stmt` to its end, handing every row to `row` (which may stop it).
  Result<> run(sqlite3_stmt* stmt, const std::function<Result<>(sqlite3_stmt*)>& row);
  // Whether any statement in `query` begins, ends or marks a transaction.
  bool controls_transaction(std::string_view query);
  std::string error_text() const;

  std::unique_ptr<Watch> watch_ = std::make_unique<Watch>();
  DatabasePtr db_;  // after watch_: closed before it goes
};

}  // namespace ombrix::ext::sql
