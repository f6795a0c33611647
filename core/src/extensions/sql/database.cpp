#include "extensions/sql/database.hpp"

#include <fmt/format.h>

#include <climits>

#include "extensions/sql/values.hpp"

namespace ombrix::ext::sql {
namespace {

constexpr int kBusyTimeoutMs = 5000;

struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, Finalize>;

std::string database_error(sqlite3* db) {
  return fmt::format("error returned from database: (code: {}) {}", sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// Prepares the single statement of `query` and binds its values.
std::expected<StatementPtr, std::string> prepare(sqlite3* db, std::string_view query, const Json& values) {
  if (query.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("the query is too long");
  const char* end = query.data() + query.size();
  const char* tail = nullptr;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db, query.data(), static_cast<int>(query.size()), 0, &raw, &tail) != SQLITE_OK)
    return std::unexpected(database_error(db));
  StatementPtr stmt(raw);
  if (!stmt) return std::unexpected("the query holds no SQL statement");
  if (tail && tail < end) {
    // Only blanks and comments may follow: anything else is a second statement.
    sqlite3_stmt* next = nullptr;
    int rc = sqlite3_prepare_v3(db, tail, static_cast<int>(end - tail), 0, &next, nullptr);
    StatementPtr rest(next);
    if (rc != SQLITE_OK || rest) return std::unexpected("the query holds more than one SQL statement; send one per call");
  }
  if (auto bound = bind_values(stmt.get(), values); !bound) return std::unexpected(bound.error());
  return stmt;
}

}  // namespace

std::expected<Database, std::string> Database::open(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE,
                           nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) {
    std::string why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return std::unexpected(fmt::format("unable to open database {}: {}", file.string(), why));
  }
  int fkeys = 0, extensions = 1;
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &extensions) != SQLITE_OK || extensions != 0)
    return std::unexpected(fmt::format("unable to turn extension loading off: {}", db.error_text()));
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &fkeys) != SQLITE_OK || fkeys != 1)
    return std::unexpected(fmt::format("unable to turn foreign keys on: {}", db.error_text()));
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return db;
}

std::string Database::error_text() const { return database_error(db_.get()); }

std::expected<QueryResult, std::string> Database::execute(std::string_view query, const Json& values) {
  auto stmt = prepare(db_.get(), query, values);
  if (!stmt) return std::unexpected(stmt.error());
  const auto before = sqlite3_total_changes64(db_.get());
  int rc;
  while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return std::unexpected(error_text());
  // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE;
  // a statement that changed nothing must not report that older count.
  const bool changed = sqlite3_total_changes64(db_.get()) != before;
  return QueryResult{changed ? sqlite3_changes64(db_.get()) : 0, sqlite3_last_insert_rowid(db_.get())};
}

std::expected<Json, std::string> Database::select(std::string_view query, const Json& values) {
  auto stmt = prepare(db_.get(), query, values);
  if (!stmt) return std::unexpected(stmt.error());
  Json rows = Json::array();
  int rc;
  while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) rows.push_back(row_object(stmt->get()));
  if (rc != SQLITE_DONE) return std::unexpected(error_text());
  return rows;
}

std::expected<std::vector<QueryResult>, std::string> Database::execute_batch(const std::vector<Statement>& statements) {
  std::vector<QueryResult> results;
  results.reserve(statements.size());
  auto done = transaction([&]() -> std::expected<void, std::string> {
    for (const auto& s : statements) {
      auto r = execute(s.query, s.values);
      if (!r) return std::unexpected(r.error());
      if (sqlite3_get_autocommit(db_.get())) return std::unexpected("a statement of the batch ended its transaction");
      results.push_back(*r);
    }
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return results;
}

std::expected<void, std::string> Database::run_script(const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message);
  sqlite3_free(message);  // the same text is read from the handle below
  if (rc != SQLITE_OK) return std::unexpected(error_text());
  return {};
}

std::expected<void, std::string> Database::transaction(const std::function<std::expected<void, std::string>()>& body) {
  if (auto begun = run_script("BEGIN IMMEDIATE"); !begun) return begun;
  auto rollback = [&] {
    // SQLite may already have rolled back by itself (a full disk, an I/O error).
    if (!sqlite3_get_autocommit(db_.get())) (void)run_script("ROLLBACK");
  };
  if (auto r = body(); !r) {
    rollback();
    return r;
  }
  if (auto committed = run_script("COMMIT"); !committed) {
    rollback();
    return committed;
  }
  return {};
}

}  // namespace ombrix::ext::sql
