/*
 * Ties one database file to one worker thread. Callers post jobs, and a job has to get through
 * open() before database() gives anything; open() does its work once and afterwards returns at
 * once.
 */
#include "extensions/sql/connection.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/log.hpp"
#include "base/result.hpp"
#include "extensions/sql/migrator.hpp"

namespace ombrix::ext::sql {

Connection::Connection(std::string name, std::filesystem::path file, std::vector<Migration> migrations)
    : name_(std::move(name)), file_(std::move(file)), migrations_(std::move(migrations)), worker_("ombrix-sql") {}

void Connection::post(std::function<void(Connection&)> job) {
  // The job holds a bare `this`, which stays valid because the worker is joined before the other
  // members go.
  worker_.post([this, job = std::move(job)] { job(*this); });
}

Result<> Connection::open() {
  if (db_) return {};
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec)
    return std::unexpected(
        fmt::format("unable to create the folder {}: {}", file_.parent_path().string(), ec.message()));
  auto db = Database::open(file_);
  if (!db) return std::unexpected(db.error());
  auto applied = apply_migrations(*db, migrations_);
  if (!applied) return std::unexpected(fmt::format("migrating {} failed: {}", name_, applied.error()));
  for (auto version : *applied) log::info("ombrix::ext::sql", "{}: applied migration {}", name_, version);
  // Stored only after the migrations succeed: a failure leaves database() null, and the next
  // open() starts over.
  db_ = std::move(*db);
  return {};
}

}  // namespace ombrix::ext::sql
