/*
 * Runs SQL on one SQLite connection and turns the results into JSON or change counts. Execute and
 * the selects go through prepare, which accepts a single statement, and then through run, which
 * steps it. An authorizer called by SQLite writes what it sees into a shared Watch; prepare, run
 * and error_text read or reset that state, so calls on one Database must not overlap. A batch is
 * screened first, then executed statement by statement inside transaction.
 */
#include "extensions/sql/database.hpp"

#include <fmt/format.h>

#include <climits>

#include "base/result.hpp"
#include "extensions/sql/values.hpp"

namespace ombrix::ext::sql {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kMiB = 1024 * 1024;

std::string database_error(sqlite3* db) {
  return fmt::format("error returned from database: (code: {}) {}", sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// Marks the watch as running for the life of one sqlite3_step loop.
class Running {
 public:
  // The flag lets authorize tell SQLite's inner work during a step from text being prepared; the
  // destructor resets it on each way out of run.
  explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
  ~Running() { flag_ = false; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  bool& flag_;
};

}  // namespace

Database::Database(sqlite3* db) : db_(db) {}

int Database::authorize(void* p, int action, const char* arg1, const char*, const char*, const char*) {
  auto& watch = *static_cast<Watch*>(p);
  switch (action) {
    case SQLITE_ATTACH:
      // A plain VACUUM rebuilds the file through a private temporary database
      // (no file name) that SQLite attaches while the statement runs; every
      // other attachment, VACUUM INTO's target among them, names a file.
      if (watch.running && arg1 && *arg1 == '\0') return SQLITE_OK;
      // ATTACH written in a query is met at prepare time, with `running` false, so even an empty
      // file name is refused there with the second text.
      watch.refusal = watch.running ? "VACUUM INTO is not allowed: the bridge writes no database file but its own"
                                    : "ATTACH is not allowed: the bridge works on its own database only";
      return SQLITE_DENY;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      // Noted but allowed, since the BEGIN and COMMIT of transaction() pass through here too;
      // denying it would stop every batch.
      watch.controls_transaction = true;
      return SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

Result<Database> Database::open(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE,
                           nullptr);
  Database db(raw);  // even a failed open may hand back a connection, closed with it
  if (rc != SQLITE_OK) {
    // Without a connection (out of memory) there is no message to read, so the text comes from the
    // code.
    std::string why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return std::unexpected(fmt::format("unable to open database {}: {}", file.string(), why));
  }
  // Both start at the unwanted value, so a setting that SQLite does not confirm through the
  // pointer counts as failed.
  int fkeys = 0, extensions = 1;
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &extensions) != SQLITE_OK || extensions != 0)
    return std::unexpected(fmt::format("unable to turn extension loading off: {}", db.error_text()));
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &fkeys) != SQLITE_OK || fkeys != 1)
    return std::unexpected(fmt::format("unable to turn foreign keys on: {}", db.error_text()));
  // SQLite keeps this raw pointer for the life of the connection; the Watch sits behind a pointer
  // of its own, so its address holds when `db` is moved out.
  if (sqlite3_set_authorizer(raw, &Database::authorize, db.watch_.get()) != SQLITE_OK)
    return std::unexpected(fmt::format("unable to guard the database: {}", db.error_text()));
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return db;
}

std::string Database::error_text() const {
  // A refusal goes first because SQLite itself would only say "not authorized".
  if (!watch_->refusal.empty()) return watch_->refusal;
  return database_error(db_.get());
}

Result<Database::StatementPtr> Database::prepare(std::string_view query, const Json& values) {
  if (query.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("the query is too long");
  watch_->refusal.clear();
  watch_->controls_transaction = false;
  const char* end = query.data() + query.size();
  const char* tail = nullptr;
  StatementPtr stmt;
  if (sqlite3_prepare_v3(db_.get(), query.data(), static_cast<int>(query.size()), 0, out_param(stmt), &tail) !=
      SQLITE_OK)
    return std::unexpected(error_text());
  if (!stmt) return std::unexpected("the query holds no SQL statement");
  // A transaction begun by one call would stay open for every later one, and
  // a batch could then no longer begin its own.
  if (watch_->controls_transaction)
    return std::unexpected(
        "the query begins, ends or marks a transaction; the bridge runs every statement by itself and cannot hold "
        "BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT or RELEASE (send statements that belong together as one batch)");
  if (tail && tail < end) {
    // Only blanks and comments may follow: anything else is a second statement.
    StatementPtr rest;
    // "SELECT 1; -- done" leaves `rest` empty and passes; "SELECT 1; SELECT 2" fills it and is
    // refused.
    int rc = sqlite3_prepare_v3(db_.get(), tail, static_cast<int>(end - tail), 0, out_param(rest), nullptr);
    // This trial ran the authorizer too, and its refusal must not stand in for a later error of
    // `stmt`.
    watch_->refusal.clear();
    if (rc != SQLITE_OK || rest)
      return std::unexpected("the query holds more than one SQL statement; send one per call");
  }
  if (auto bound = bind_values(stmt.get(), values); !bound) return std::unexpected(bound.error());
  return stmt;
}

Result<> Database::run(sqlite3_stmt* stmt, const std::function<Result<>(sqlite3_stmt*)>& row) {
  Running running(watch_->running);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // Rows nobody wants, as from INSERT ... RETURNING under execute, are still stepped past so the
    // statement finishes.
    if (!row) continue;
    if (auto kept = row(stmt); !kept) return kept;
  }
  if (rc != SQLITE_DONE) return std::unexpected(error_text());
  return {};
}

bool Database::controls_transaction(std::string_view query) {
  if (query.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const char* at = query.data();
  const char* end = at + query.size();
  while (at < end) {
    watch_->controls_transaction = false;
    StatementPtr stmt;
    const char* tail = nullptr;
    // Only prepared, not run: each pass looks at one statement, and `tail` marks where the next
    // begins.
    int rc = sqlite3_prepare_v3(db_.get(), at, static_cast<int>(end - at), 0, out_param(stmt), &tail);
    if (watch_->controls_transaction) return true;
    // A statement that does not prepare yet (a table the batch creates
    // first) is no transaction statement; SQLite reports it when it runs.
    if (rc != SQLITE_OK || !tail || tail <= at) break;
    at = tail;
  }
  watch_->refusal.clear();
  return false;
}

Result<QueryResult> Database::execute(std::string_view query, const Json& values) {
  auto stmt = prepare(query, values);
  if (!stmt) return std::unexpected(stmt.error());
  // If an UPDATE of 3 rows is followed by a CREATE TABLE, the total stays the same across the
  // latter and 0 is reported, not the leftover 3.
  const auto before = sqlite3_total_changes64(db_.get());
  if (auto done = run(stmt->get(), nullptr); !done) return std::unexpected(done.error());
  // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE;
  // a statement that changed nothing must not report that older count.
  const bool changed = sqlite3_total_changes64(db_.get()) != before;
  return QueryResult{changed ? sqlite3_changes64(db_.get()) : 0, sqlite3_last_insert_rowid(db_.get())};
}

Result<Json> Database::select(std::string_view query, const Json& values) {
  auto stmt = prepare(query, values);
  if (!stmt) return std::unexpected(stmt.error());
  Json rows = Json::array();
  auto done = run(stmt->get(), [&](sqlite3_stmt* s) -> Result<> {
    rows.push_back(row_object(s));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return rows;
}

Result<std::string> Database::select_json_text(std::string_view query, const Json& values, std::size_t max_bytes) {
  auto stmt = prepare(query, values);
  if (!stmt) return std::unexpected(stmt.error());
  std::string text = "[";
  auto done = run(stmt->get(), [&](sqlite3_stmt* s) -> Result<> {
    // Invalid UTF-8 would make dump throw; the handler puts the replacement character in its
    // place.
    std::string row = row_object(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    // The 2 stands for a comma and the closing bracket: with "[" and a first row of 7 bytes the
    // test sees 1 + 7 + 2 = 10 before anything is added.
    if (text.size() + row.size() + 2 > max_bytes)
      return std::unexpected(
          fmt::format("the answer of the query is larger than {} MiB; select fewer rows or columns (LIMIT and OFFSET)",
                      max_bytes / kMiB));
    if (text.size() > 1) text += ',';
    text += row;
    return {};
  });
  if (!done) return std::unexpected(done.error());
  text += ']';
  return text;
}

Result<std::vector<QueryResult>> Database::execute_batch(const std::vector<Statement>& statements) {
  // The whole batch is screened before BEGIN, so a refusal here comes before any statement has
  // run; numbering in the message starts at 1.
  for (std::size_t i = 0; i < statements.size(); ++i)
    if (controls_transaction(statements[i].query))
      return std::unexpected(fmt::format(
          "statement {} of the batch begins, ends or marks a transaction; a batch runs in one transaction of its "
          "own and cannot hold BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT or RELEASE",
          i + 1));
  std::vector<QueryResult> results;
  results.reserve(statements.size());
  auto done = transaction([&]() -> Result<> {
    for (const auto& s : statements) {
      auto r = execute(s.query, s.values);
      if (!r) return std::unexpected(r.error());
      // Autocommit back on means the transaction is gone, and the following statements would
      // commit one by one.
      if (sqlite3_get_autocommit(db_.get())) return std::unexpected("a statement of the batch ended its transaction");
      results.push_back(*r);
    }
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return results;
}

// sqlite3_exec takes several statements and skips the checks of prepare, which lets transaction()
// send BEGIN and COMMIT.
Result<> Database::run_script(const std::string& sql) {
  watch_->refusal.clear();
  Handle<char, sqlite3_free> message;  // the same text is read from the connection below
  int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, out_param(message));
  if (rc != SQLITE_OK) return std::unexpected(error_text());
  return {};
}

Result<> Database::transaction(const std::function<Result<>()>& body) {
  // IMMEDIATE takes the write lock now, so a wait for another writer happens here and not halfway
  // through the body.
  if (auto begun = run_script("BEGIN IMMEDIATE"); !begun) return begun;
  auto rollback = [&] {
    // SQLite may already have rolled back by itself (a full disk, an I/O error).
    if (!sqlite3_get_autocommit(db_.get())) (void)run_script("ROLLBACK");
  };
  if (auto r = body(); !r) {
    rollback();
    return r;
  }
  // A COMMIT can fail and leave the transaction open, which would make the next BEGIN fail;
  // `committed` already holds the reason when rollback clears the refusal.
  if (auto committed = run_script("COMMIT"); !committed) {
    rollback();
    return committed;
  }
  return {};
}

}  // namespace ombrix::ext::sql
