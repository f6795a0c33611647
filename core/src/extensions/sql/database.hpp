#pragma once
// One open SQLite database file. Not thread-safe: one thread at a time.
#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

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
  // busy timeout and extension loading off.
  static std::expected<Database, std::string> open(const std::filesystem::path& file);

  // Runs one statement with its values bound. A query that holds more than
  // one statement is refused.
  std::expected<QueryResult, std::string> execute(std::string_view query, const Json& values);
  // Runs one statement and answers its rows as objects from column name to value.
  std::expected<Json, std::string> select(std::string_view query, const Json& values);
  // Runs every statement in one transaction: all take effect or none, and a
  // failure answers the failing statement's error.
  std::expected<std::vector<QueryResult>, std::string> execute_batch(const std::vector<Statement>& statements);

  // Runs a script of our own (several statements, no values): migrations.
  std::expected<void, std::string> run_script(const std::string& sql);
  // Runs `body` between BEGIN IMMEDIATE and COMMIT; rolls back when it fails.
  std::expected<void, std::string> transaction(const std::function<std::expected<void, std::string>()>& body);

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  explicit Database(sqlite3* db) : db_(db) {}

  std::string error_text() const;

  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace ombrix::ext::sql
