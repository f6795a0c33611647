#pragma once
// Applies versioned migrations and keeps their record in the database itself.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "extensions/sql/database.hpp"
#include "extensions/sql/migration.hpp"

namespace ombrix::ext::sql {

// The runner's bookkeeping table.
inline constexpr std::string_view kMigrationsTable = "_ombrix_migrations";

// SHA-256 of a migration's text, as lower-case hex.
std::string migration_checksum(std::string_view sql);

// Applies the migrations not yet recorded, in ascending version order, each in
// a transaction of its own together with its record. A recorded version whose
// text has changed refuses the database. Answers the versions applied now.
Result<std::vector<std::int64_t>> apply_migrations(Database& db, std::vector<Migration> migrations);

}  // namespace ombrix::ext::sql
