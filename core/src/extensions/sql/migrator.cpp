/*
 * Brings a database's schema up to date from a list of versioned scripts and remembers what ran in
 * a table of that same database. apply_migrations checks the list, loads the records through
 * recorded_migrations, then walks the versions upward: a recorded one is only compared by
 * checksum, an unrecorded one goes to apply. Each script commits together with its record, so a
 * failed run keeps the versions before the failure and the next run carries on from there.
 */
#include "extensions/sql/migrator.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "base/handle.hpp"
#include "base/result.hpp"

namespace ombrix::ext::sql {
namespace {

struct Recorded {
  std::string checksum;
  bool success = false;
};

Result<std::map<std::int64_t, Recorded>> recorded_migrations(Database& db) {
  // The table must exist before the select below, so that a new database yields an empty map
  // rather than an error.
  auto created =
      db.run_script(fmt::format("CREATE TABLE IF NOT EXISTS {} (\n"
                                "    version INTEGER PRIMARY KEY,\n"
                                "    description TEXT NOT NULL,\n"
                                "    installed_on TEXT NOT NULL DEFAULT (datetime('now')),\n"
                                "    success INTEGER NOT NULL,\n"
                                "    checksum TEXT NOT NULL,\n"
                                "    execution_time_us INTEGER NOT NULL\n"
                                ");",
                                kMigrationsTable));
  if (!created) return std::unexpected(created.error());
  auto rows = db.select(fmt::format("SELECT version, checksum, success FROM {}", kMigrationsTable), Json::array());
  if (!rows) return std::unexpected(rows.error());
  std::map<std::int64_t, Recorded> recorded;
  for (const auto& row : *rows) {
    const auto& checksum = row.at("checksum");
    recorded[row.at("version").get<std::int64_t>()] = {
        checksum.is_string() ? checksum.get<std::string>() : std::string(), row.at("success") == 1};
  }
  return recorded;
}

Result<> apply(Database& db, const Migration& m) {
  // The script and the insert share one transaction, so a failure in either leaves neither the
  // schema change nor a record that would make later runs skip it.
  return db.transaction([&]() -> Result<> {
    const auto start = std::chrono::steady_clock::now();
    if (auto ran = db.run_script(m.sql); !ran) return ran;
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    auto recorded = db.execute(
        fmt::format(
            "INSERT INTO {} (version, description, success, checksum, execution_time_us) VALUES (?, ?, 1, ?, ?)",
            kMigrationsTable),
        Json::array({m.version, m.description, migration_checksum(m.sql), static_cast<std::int64_t>(took.count())}));
    if (!recorded) return std::unexpected(recorded.error());
    return {};
  });
}

}  // namespace

std::string migration_checksum(std::string_view sql) {
  Handle<GChecksum, g_checksum_free> sum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(sql.data()), static_cast<gssize>(sql.size()));
  // The hex text belongs to the checksum object, so it is copied into the returned string before
  // the handle frees it.
  return g_checksum_get_string(sum.get());
}

Result<std::vector<std::int64_t>> apply_migrations(Database& db, std::vector<Migration> migrations) {
  std::ranges::sort(migrations, {}, &Migration::version);
  // Sorting has put equal versions side by side, so comparing neighbours finds a duplicate before
  // the database is touched.
  for (std::size_t i = 1; i < migrations.size(); ++i)
    if (migrations[i].version == migrations[i - 1].version)
      return std::unexpected(fmt::format("migration {} is listed more than once", migrations[i].version));

  auto recorded = recorded_migrations(db);
  if (!recorded) return std::unexpected(recorded.error());
  // Looks at every record, including those of versions that the list no longer holds.
  for (const auto& [version, entry] : *recorded)
    if (!entry.success)
      return std::unexpected(fmt::format("migration {} is partially applied; fix and remove its record", version));

  std::vector<std::int64_t> applied;
  for (const auto& m : migrations) {
    // Only the version's own record counts, not the highest one: with 1 and 3 recorded and 1, 2, 3
    // listed, 2 is still applied.
    if (auto it = recorded->find(m.version); it != recorded->end()) {
      if (it->second.checksum != migration_checksum(m.sql))
        return std::unexpected(fmt::format("migration {} was previously applied but has been modified", m.version));
      continue;
    }
    if (auto done = apply(db, m); !done)
      return std::unexpected(fmt::format("while executing migration {}: {}", m.version, done.error()));
    applied.push_back(m.version);
  }
  return applied;
}

}  // namespace ombrix::ext::sql
