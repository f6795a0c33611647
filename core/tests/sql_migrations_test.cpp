// The schema's migrations and the runner that applies them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "extensions/sql/database.hpp"
#include "extensions/sql/migrator.hpp"
#include "lib/migrations.hpp"
#include "sql_test_fixture.hpp"

namespace ombrix::ext::sql::testing {
namespace {

// Checks that the schema's migrations keep their exact text and that apply_migrations runs each
// version once, in order, and as a whole. The runner tests work directly on a Database and read
// _ombrix_migrations and sqlite_master to see what was left behind; the later ones go through
// start() and the bridge's commands. apply_migrations returns the versions it has just applied, so
// an empty list means that nothing was due. A stored checksum ties each applied version to its
// bytes, which is why line ends matter here. This helper counts matches that do not overlap, for
// the checks on line ends and CREATE forms.
std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(SqlSchemaMigrations, VersionsDescriptionsAndTextsAreFixed) {
  auto migrations = database_migrations();
  ASSERT_EQ(migrations.size(), 2u);
  EXPECT_EQ(migrations[0].version, 1);
  EXPECT_EQ(migrations[0].description, "create_system_prompts_table");
  EXPECT_EQ(migrations[1].version, 2);
  EXPECT_EQ(migrations[1].description, "create_chat_history_tables");
  // Databases in the field hold these checksums: a changed byte refuses them.
  EXPECT_EQ(migration_checksum(migrations[0].sql), "10924be0d626a57723e659ddb154839d142cc4587377a7b285ee46d8ddaec8ee");
  EXPECT_EQ(migration_checksum(migrations[1].sql), "b2df48d5528c5944612aec39336ee992728ef079d19cfc59dcf03cf58d2190c5");
  for (const auto& m : migrations) {
    SCOPED_TRACE(m.description);
    EXPECT_TRUE(m.sql.starts_with("-- "));
    EXPECT_TRUE(m.sql.ends_with(";\r\n"));
    // Each CRLF contains one LF, so equal counts mean that no line ends with a bare LF. Such a
    // line would run the same but change the checksum.
    EXPECT_EQ(count(m.sql, "\n"), count(m.sql, "\r\n")) << "every line ends with CRLF";
    // The three guarded forms have to add up to all CREATEs. A CREATE without IF NOT EXISTS makes
    // the left side larger, and would fail on a database that already has the object.
    EXPECT_EQ(count(m.sql, "CREATE "), count(m.sql, "CREATE TABLE IF NOT EXISTS ") +
                                           count(m.sql, "CREATE INDEX IF NOT EXISTS ") +
                                           count(m.sql, "CREATE TRIGGER IF NOT EXISTS "));
  }
}

// Takes the test folder from the bridge's fixture but opens its own file, so the runner is tested
// without the bridge's commands.
class SqlMigrationRunner : public SqlBridge {
 protected:
  // The file name is fixed, so a second open() within a test finds what the first one stored.
  Database open() {
    auto db = Database::open(dir_ / "runner.db");
    EXPECT_TRUE(db.has_value()) << db.error();
    return std::move(*db);
  }
  // Uses EXPECT because gtest's ASSERT macros work only in functions returning void; a failed
  // query then yields an empty set. The LIKE pattern leaves out SQLite's internal objects, such as
  // the indexes it makes for keys.
  static std::set<std::string> objects(Database& db) {
    std::set<std::string> names;
    auto rows = db.select("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'", Json::array());
    EXPECT_TRUE(rows.has_value()) << rows.error();
    for (const auto& row : rows.value_or(Json::array())) names.insert(row.at("name").get<std::string>());
    return names;
  }
};

TEST_F(SqlMigrationRunner, FirstStartAppliesBothSecondNoneAndTheSchemaIsComplete) {
  {
    // The inner block closes this connection before the file is opened again below, so the second
    // run relies on what was stored.
    auto db = open();
    auto applied = apply_migrations(db, database_migrations());
    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_EQ(*applied, (std::vector<std::int64_t>{1, 2}));
    // Comparing whole sets catches an unexpected object as well as a missing one.
    EXPECT_EQ(objects(db), (std::set<std::string>{
                               "_ombrix_migrations",
                               "system_prompts",
                               "idx_system_prompts_name",
                               "update_system_prompts_timestamp",
                               "conversations",
                               "messages",
                               "idx_conversations_updated_at",
                               "idx_messages_conversation_id",
                               "idx_messages_timestamp",
                               "idx_messages_conversation_timestamp",
                               "idx_messages_conversation_role",
                               "update_conversation_timestamp_on_message_insert",
                               "update_conversation_timestamp_on_message_update",
                           }));
    auto records = db.select("SELECT version, description, success, checksum FROM _ombrix_migrations ORDER BY version",
                             Json::array());
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    const auto migrations = database_migrations();
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& m = migrations[i];
      EXPECT_EQ((*records)[i], (Json{{"version", m.version},
                                     {"description", m.description},
                                     {"success", 1},
                                     {"checksum", migration_checksum(m.sql)}}));
    }
  }
  auto db = open();
  auto again = apply_migrations(db, database_migrations());
  ASSERT_TRUE(again.has_value()) << again.error();
  // Both versions are recorded with matching checksums, so neither runs again.
  EXPECT_TRUE(again->empty());
}

TEST_F(SqlMigrationRunner, ADatabaseWithVersionOneGetsVersionTwoAndHandMadeObjectsAreKept) {
  auto db = open();
  // Stands for a table made by hand before any migration, with a column of its own. Version 2
  // creates `conversations` only if it does not exist, so this one has to survive.
  ASSERT_TRUE(
      db.run_script("CREATE TABLE conversations (id TEXT PRIMARY KEY, title TEXT NOT NULL, "
                    "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, note TEXT)"));
  auto all = database_migrations();
  auto first = apply_migrations(db, {all[0]});
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, std::vector<std::int64_t>{1});
  // Given out of order: the runner sorts by version.
  auto second = apply_migrations(db, {all[1], all[0]});
  ASSERT_TRUE(second.has_value()) << second.error();
  // Version 1 comes back in the list but is already recorded, so only 2 is applied.
  EXPECT_EQ(*second, std::vector<std::int64_t>{2});
  auto note =
      db.select("SELECT COUNT(*) AS n FROM pragma_table_info('conversations') WHERE name = 'note'", Json::array());
  EXPECT_EQ((*note)[0]["n"], 1);
}

TEST_F(SqlMigrationRunner, AChangedTextOfAnAppliedVersionIsRefused) {
  auto db = open();
  ASSERT_TRUE(apply_migrations(db, database_migrations()).has_value());
  auto changed = database_migrations();
  // A comment changes nothing in the schema, yet it is refused: the checksum covers the text, not
  // its effect.
  changed[1].sql += "-- one more comment\r\n";
  auto refused = apply_migrations(db, changed);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "migration 2 was previously applied but has been modified");
}

TEST_F(SqlMigrationRunner, AFailingMigrationLeavesNothingOfItselfAndKeepsTheOnesBefore) {
  auto db = open();
  auto migrations = database_migrations();
  auto v1 = migrations[0];
  // The first statement is valid and the second is not, so `half` would remain if statements were
  // kept one by one.
  Migration broken{2, "broken", "CREATE TABLE half (x);\r\nCREATE TABLE oops (;\r\n"};
  auto failed = apply_migrations(db, {v1, broken});
  ASSERT_FALSE(failed.has_value());
  // Only the start is compared, leaving SQLite's own wording of the syntax error open.
  EXPECT_TRUE(failed.error().starts_with("while executing migration 2: error returned from database: (code: 1) "))
      << failed.error();
  auto names = objects(db);
  EXPECT_FALSE(names.contains("half"));
  EXPECT_TRUE(names.contains("system_prompts"));
  // The failed version leaves no record. One left behind would hold the broken text's checksum,
  // and the real version 2 below would be refused as modified.
  auto versions = db.select("SELECT version FROM _ombrix_migrations", Json::array());
  EXPECT_EQ(*versions, Json::parse(R"([{"version":1}])"));

  auto fixed = apply_migrations(db, migrations);
  ASSERT_TRUE(fixed.has_value()) << fixed.error();
  EXPECT_EQ(*fixed, std::vector<std::int64_t>{2});
}

TEST_F(SqlMigrationRunner, AVersionListedTwiceIsRefused) {
  auto db = open();
  auto m = database_migrations();
  // The repeat has the same text and does not stand next to the first entry; it is refused all the
  // same.
  auto refused = apply_migrations(db, {m[0], m[1], m[0]});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "migration 1 is listed more than once");
}

// ---- the same through the program's start ----

using SqlStart = SqlBridge;

TEST_F(SqlStart, StartCreatesTheFolderAndFileAndASecondStartAppliesNothing) {
  ASSERT_TRUE(start().has_value());
  EXPECT_TRUE(std::filesystem::exists(db_file()));
  // Reads the install times too, so a migration recorded anew by the second start could show up in
  // the comparison below.
  auto first = select("SELECT version, installed_on FROM _ombrix_migrations ORDER BY version");
  ASSERT_EQ(first.size(), 2u);
  ASSERT_TRUE(execute("INSERT INTO system_prompts (name, prompt) VALUES (?, ?)", {"kept", "across starts"}));

  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(select("SELECT version, installed_on FROM _ombrix_migrations ORDER BY version"), first);
  EXPECT_EQ(select("SELECT name FROM system_prompts"), Json::parse(R"([{"name":"kept"}])"));
}

TEST_F(SqlStart, StartFailsOnAChangedMigration) {
  ASSERT_TRUE(start().has_value());
  auto changed = database_migrations();
  // Turns only the first CRLF into LF. The SQL means the same, but one byte less is enough to make
  // the start fail.
  changed[0].sql.replace(changed[0].sql.find("\r\n"), 2, "\n");
  auto started = start(changed);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(),
            "migrating sqlite:ombrix.db failed: migration 1 was previously applied but has been modified");
}

TEST_F(SqlStart, StartFailsWhenThePreloadNamesAnotherDatabase) {
  stop();
  ombrix::test::HeadlessApp h({.permissions = sql_permissions()});
  // The list in the last field names what to open at registration. A wrong name there fails
  // registration itself, with the same text a page gets from load.
  auto started = register_sql(h.app, SqlConfig{config_dir(), {}, {"sqlite:other.db"}});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "database sqlite:other.db is not allowed: only sqlite:ombrix.db can be loaded");
}

TEST_F(SqlStart, WithoutPreloadTheFirstLoadMigrates) {
  // With preloading off, start succeeds without touching the disk: no file exists and statements
  // are refused until load opens and migrates the database.
  ASSERT_TRUE(start(database_migrations(), false).has_value());
  EXPECT_FALSE(std::filesystem::exists(db_file()));
  EXPECT_EQ(execute("SELECT 1").error(), "database sqlite:ombrix.db is not loaded");
  EXPECT_EQ(ok("plugin:sql|load", {{"db", "sqlite:ombrix.db"}}), "sqlite:ombrix.db");
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM _ombrix_migrations"), Json::parse(R"([{"n":2}])"));
}

}  // namespace
}  // namespace ombrix::ext::sql::testing
