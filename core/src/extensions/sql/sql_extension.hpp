#pragma once
// The SQL bridge: pages read and write the program's one SQLite database
// through "plugin:sql|load", "|execute", "|select", "|execute_batch" and
// "|close", always with bound values. No other database file can be attached
// or written. Answers are written as JSON text on the database's own thread;
// a select answer larger than 64 MiB is refused with a text saying so.
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "extensions/sql/migration.hpp"

namespace ombrix::fw {
class App;
}

namespace ombrix::ext::sql {

// The only database a page may load: the file "ombrix.db" in the config folder.
inline constexpr std::string_view kDatabaseName = "sqlite:ombrix.db";

struct SqlConfig {
  std::filesystem::path config_dir;
  std::map<std::string, std::vector<Migration>> migrations;  // database name -> its migrations
  std::vector<std::string> preload;                          // database names opened at start
};

// Opens and migrates every preloaded database before it answers (a failure
// is a failed start), then registers the bridge's operations.
Result<> register_sql(fw::App& app, SqlConfig config);

}  // namespace ombrix::ext::sql
