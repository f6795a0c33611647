// The bridge's operations: what a page may load, how values travel, batches,
// single statements, order and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "sql_test_fixture.hpp"

namespace ombrix::ext::sql::testing {
namespace {

// Sends the SQL bridge's commands as a page would and compares both the answers and the exact
// error texts. Each test calls start() first and then works through short helpers: ok() yields an
// answer, err() an error text, call() the raw outcome, while execute() and select() fill in the
// database name. State lives in the database file and in the connection, so many tests end with a
// plain query showing that a refused call changed nothing and left the connection usable. The
// tests about order and closing post calls without waiting and then count the answers that arrive.
const Json kDb = "sqlite:ombrix.db";

// `n` is the statement's position counted from 1, so an offending statement at index 1 of the
// array is reported as statement 2. Both batch tests compare against this text in full.
std::string kTransactionStatement(int n) {
  return fmt::format(
      "statement {} of the batch begins, ends or marks a transaction; a batch runs in one transaction of its own "
      "and cannot hold BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT or RELEASE",
      n);
}

TEST_F(SqlBridge, LoadAnswersTheNameAndRefusesEveryOtherDatabase) {
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(ok("plugin:sql|load", {{"db", kDb}}), kDb);
  // Near misses of the one allowed name: other folders, a missing scheme, an added query string,
  // another engine. The name has to match as a whole, and the refusal repeats it, so the expected
  // text is built per name.
  for (const char* name : {"sqlite:other.db", "sqlite:../ombrix.db", "sqlite:/tmp/ombrix.db", "sqlite::memory:",
                           "ombrix.db", "sqlite:ombrix.db?mode=ro", "mysql://localhost/ombrix", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(err("plugin:sql|load", {{"db", name}}),
              fmt::format("database {} is not allowed: only sqlite:ombrix.db can be loaded", name));
  }
  // A missing key and a value of the wrong type are told apart, and neither is reported as a
  // database that is not allowed.
  EXPECT_EQ(err("plugin:sql|load", Json::object()),
            "invalid args `db` for command `load`: command load missing required key db");
  EXPECT_EQ(err("plugin:sql|load", {{"db", 7}}), "invalid args `db` for command `load`: expected a string");
}

TEST_F(SqlBridge, ValuesRoundTripWithTheirTypes) {
  ASSERT_TRUE(start().has_value());
  const auto max = std::numeric_limits<std::int64_t>::max();
  const auto min = std::numeric_limits<std::int64_t>::min();
  // Each value is bound and read back, so the row shows what SQLite made of it. SQLite has no
  // boolean type, hence 1 and 0; an object is bound as its JSON text; a blob comes back as an
  // array of byte numbers, x'00ff10' as 0, 255, 16. The typeof column shows that a millisecond
  // time is bound as an integer, not as a real.
  auto row = select(
      "SELECT ? AS big, ? AS small, ? AS ms, ? AS half, ? AS text, ? AS empty, ? AS yes, ? AS no, "
      "? AS json, x'00ff10' AS bytes, typeof(?) AS ms_type",
      {max, min, 1700000000123LL, 0.5, "héllo \"quoted\"", nullptr, true, false, Json{{"a", 1}}, 1700000000123LL});
  EXPECT_EQ(row, (Json::array({Json{{"big", max},
                                    {"small", min},
                                    {"ms", 1700000000123LL},
                                    {"half", 0.5},
                                    {"text", "héllo \"quoted\""},
                                    {"empty", nullptr},
                                    {"yes", 1},
                                    {"no", 0},
                                    {"json", R"({"a":1})"},
                                    {"bytes", {0, 255, 16}},
                                    {"ms_type", "integer"}}})));
  // Json equality treats an integer and a float of the same value as equal, so the comparison
  // above would miss a change of number kind.
  ASSERT_TRUE(row[0]["big"].is_number_integer());
  ASSERT_TRUE(row[0]["half"].is_number_float());

  // Millisecond times beyond 32 bits survive a stored row too.
  ASSERT_TRUE(execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                      {"c", "t", 1700000000123LL, 4102444800000LL}));
  EXPECT_EQ(select("SELECT created_at, updated_at FROM conversations"),
            Json::parse(R"([{"created_at":1700000000123,"updated_at":4102444800000}])"));

  // The largest unsigned value, 18446744073709551615, does not fit SQLite's signed 64-bit integer
  // and would turn into -1 if it were simply cast. It is refused instead, with the value's
  // position counted from 1.
  EXPECT_EQ(execute("SELECT ?", Json::array({std::numeric_limits<std::uint64_t>::max()})).error(),
            "value 1 of the query is an integer beyond the 64-bit range");
}

TEST_F(SqlBridge, TextThatIsNotUtf8StillAnswersAsJson) {
  ASSERT_TRUE(start().has_value());
  // The cast relabels the bytes 61 ff 62 as text without checking them, and ff cannot occur in
  // UTF-8.
  auto row = select("SELECT CAST(x'61ff62' AS TEXT) AS t");
  ASSERT_EQ(row.size(), 1u);
  // The bad byte becomes U+FFFD, written EF BF BD, and its neighbours stay. The literal is split
  // because a hex escape takes in every hex digit that follows, so the "b" would otherwise become
  // part of \xBD.
  EXPECT_EQ(row[0]["t"],
            "a\xEF\xBF\xBD"
            "b");
  // dump() throws on text that is not valid UTF-8, so the replacement has to happen before the
  // answer is written out.
  EXPECT_NO_THROW((void)row.dump());
}

TEST_F(SqlBridge, NumberedParametersTakeTheirPosition) {
  ASSERT_TRUE(start().has_value());
  // SQLite takes $2 for a name and numbers names by first appearance, so binding by its index
  // alone would give b "first". The digits have to decide the position. A repeated $2 reuses its
  // value, so two values serve three places.
  EXPECT_EQ(select("SELECT $2 AS b, $1 AS a, $2 AS again", {"first", "second"}),
            Json::parse(R"([{"b":"second","a":"first","again":"second"}])"));
  EXPECT_EQ(select("SELECT ?2 AS b, ?1 AS a", {1, 2}), Json::parse(R"([{"b":2,"a":1}])"));
  // A parameter without a number takes the next position in order of appearance: :name is the
  // first, ? the second.
  EXPECT_EQ(select("SELECT :name AS n, ? AS p", {"x", "y"}), Json::parse(R"([{"n":"x","p":"y"}])"));
}

TEST_F(SqlBridge, ExecuteReportsRowsAffectedAndTheLastId) {
  ASSERT_TRUE(start().has_value());
  const std::string insert = "INSERT INTO system_prompts (name, prompt) VALUES (?, ?)";
  EXPECT_EQ(ok("plugin:sql|execute", {{"db", kDb}, {"query", insert}, {"values", {"a", "b"}}}),
            (Json{{"rowsAffected", 1}, {"lastInsertId", 1}}));
  ASSERT_TRUE(execute(insert, {"c", "d"}));
  // Both rows inserted so far match, as there is no WHERE.
  EXPECT_EQ((*execute("UPDATE system_prompts SET prompt = 'x'"))["rowsAffected"], 2);
  EXPECT_EQ((*execute("UPDATE system_prompts SET prompt = 'x' WHERE id = 99"))["rowsAffected"], 0);
  // A statement that changes no row does not repeat an earlier count.
  ASSERT_TRUE(execute(insert, {"e", "f"}));
  // SQLite's change counter moves only with INSERT, UPDATE and DELETE, so after the insert just
  // above it still reads 1 while this statement runs.
  EXPECT_EQ((*execute("CREATE TABLE IF NOT EXISTS extra (x)"))["rowsAffected"], 0);
  // Trigger work is not counted: one message, though its conversation changes too.
  ASSERT_TRUE(execute("INSERT INTO conversations VALUES ('c', 't', 1, 1)"));
  // The message's time 2 is later than the conversation's 1, so the trigger updates that row as
  // well. Counting total changes would give 2 here.
  EXPECT_EQ(
      (*execute(
          "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES ('m', 'c', 'user', '', 2)"))
          ["rowsAffected"],
      1);
}

TEST_F(SqlBridge, AQueryHoldsOneStatement) {
  ASSERT_TRUE(start().has_value());
  ASSERT_TRUE(execute("INSERT INTO conversations VALUES ('c', 't', 1, 1)"));
  // SQLite compiles one statement at a time and hands back the rest of the text, so the rest has
  // to be examined before the first statement runs. The unchanged title below shows that the
  // UPDATE did not run.
  EXPECT_EQ(execute("UPDATE conversations SET title = 'changed'; DELETE FROM conversations").error(),
            "the query holds more than one SQL statement; send one per call");
  EXPECT_EQ(select("SELECT title FROM conversations"), Json::parse(R"([{"title":"t"}])"));
  // A closing semicolon, blanks and comments are fine.
  EXPECT_EQ(select("SELECT 1 AS one; \r\n -- done\r\n /* really */ ;"), Json::parse(R"([{"one":1}])"));
  // Text made only of blanks and comments compiles to nothing, which is reported as an error and
  // not as a statement that changed no rows.
  EXPECT_EQ(execute("  -- nothing\n").error(), "the query holds no SQL statement");
}

TEST_F(SqlBridge, ArgumentAndValueMistakesAreRefusedBeforeAnythingRuns) {
  ASSERT_TRUE(start().has_value());
  struct Mistake {
    Json args;
    std::string error;
  };
  // The key `values` is required even when the query has no parameters. Too few and too many
  // values are both refused, since SQLite would read an unbound parameter as NULL without
  // complaint. A foreign database name is "not loaded" here, where load calls it "not allowed".
  const std::vector<Mistake> mistakes = {
      {{{"db", kDb}, {"values", Json::array()}},
       "invalid args `query` for command `execute`: command execute missing required key query"},
      {{{"db", kDb}, {"query", "SELECT 1"}},
       "invalid args `values` for command `execute`: command execute missing required key values"},
      {{{"db", kDb}, {"query", "SELECT 1"}, {"values", "1"}},
       "invalid args `values` for command `execute`: expected an array"},
      {{{"db", kDb}, {"query", "SELECT ?, ?"}, {"values", {1}}}, "the query takes 2 values but 1 were given"},
      {{{"db", kDb}, {"query", "SELECT ?"}, {"values", {1, 2}}}, "the query takes 1 values but 2 were given"},
      {{{"db", kDb}, {"query", "SELECT * FROM nowhere"}, {"values", Json::array()}},
       "error returned from database: (code: 1) no such table: nowhere"},
      {{{"db", "sqlite:other.db"}, {"query", "SELECT 1"}, {"values", Json::array()}},
       "database sqlite:other.db is not loaded"},
  };
  for (const auto& m : mistakes) {
    SCOPED_TRACE(m.args.dump());
    EXPECT_EQ(err("plugin:sql|execute", m.args), m.error);
  }
}

TEST_F(SqlBridge, ABatchRunsInOneTransaction) {
  ASSERT_TRUE(start().has_value());
  const std::string conv = "INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)";
  const std::string msg = "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES (?, ?, ?, ?, ?)";
  // Hands back the raw outcome without asserting, because several of the batches below are meant
  // to fail.
  auto batch = [&](Json statements) {
    return call("plugin:sql|execute_batch", {{"db", kDb}, {"statements", std::move(statements)}});
  };
  // The message times 10 and 11 move the conversation's updated_at from 1 to 11, which the
  // rollback check further down relies on.
  auto done = batch({{{"query", conv}, {"values", {"c", "t", 1, 1}}},
                     {{"query", msg}, {"values", {"m1", "c", "user", "q", 10}}},
                     {{"query", msg}, {"values", {"m2", "c", "assistant", "a", 11}}}});
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->size(), 3u);
  // The answer holds one result per statement, in the order of the batch.
  EXPECT_EQ((*done)[2]["rowsAffected"], 1);

  // A failing statement undoes the whole batch, the statements before it too.
  auto failed = batch({{{"query", "DELETE FROM messages WHERE conversation_id = ?"}, {"values", {"c"}}},
                       {{"query", msg}, {"values", {"m3", "c", "user", "new", 20}}},
                       {{"query", msg}, {"values", {"m4", "missing", "user", "x", 21}}}});
  ASSERT_FALSE(failed.has_value());
  // 787 is SQLite's extended code for a foreign key failure, 19 + 3 * 256; the plain code 19 would
  // not say which kind of constraint failed.
  EXPECT_EQ(failed.error(), "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(select("SELECT id FROM messages ORDER BY id"), Json::parse(R"([{"id":"m1"},{"id":"m2"}])"));
  // Had m3 stayed, its trigger would have raised this to 20. The value 11 shows that trigger work
  // is undone with the rest.
  EXPECT_EQ(select("SELECT updated_at FROM conversations"), Json::parse(R"([{"updated_at":11}])"));

  // A statement that ends the transaction itself is refused and undone.
  auto ended = batch({{{"query", "DELETE FROM messages"}, {"values", Json::array()}},
                      {{"query", "ROLLBACK"}, {"values", Json::array()}}});
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error(), kTransactionStatement(2));
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM messages"), Json::parse(R"([{"n":2}])"));

  // An empty batch succeeds with an empty array. If it failed, value_or would give null, which
  // does not equal an array, so the check would fail without throwing.
  EXPECT_EQ(batch(Json::array()).value_or(nullptr), Json::array());
  // The statement's position is put in front of the argument error, since a batch may hold many
  // statements with the same keys.
  EXPECT_EQ(batch({{{"query", "SELECT 1"}}}).error(),
            "invalid args `statements` for command `execute_batch`: statement 1: invalid args `values` for command "
            "`execute_batch`: command execute_batch missing required key values");
  // The connection is usable afterwards: no transaction was left open.
  ASSERT_TRUE(execute("INSERT INTO system_prompts (name, prompt) VALUES ('n', 'p')"));
  EXPECT_TRUE(batch({{{"query", "DELETE FROM system_prompts"}, {"values", Json::array()}}}).has_value());
}

TEST_F(SqlBridge, StatementsRunInTheOrderTheyWereSent) {
  ASSERT_TRUE(start().has_value());
  ASSERT_TRUE(execute("INSERT INTO conversations VALUES ('c', 't', 0, 0)"));
  // The host keeps every answer it has given, so the new ones are found by counting on from here.
  const auto before = app_->host->answers().size();
  constexpr int kCount = 200;
  // The calls are posted back to back without waiting for answers, so later ones can arrive while
  // earlier ones are still pending.
  for (int i = 0; i < kCount; ++i)
    app_->host->call_from(
        "main", "plugin:sql|execute",
        {{"db", kDb},
         {"query",
          "INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES (?, 'c', 'user', '', ?)"},
         {"values", {"m" + std::to_string(i), i}}});
  app_->host->call_from("main", "plugin:sql|select",
                        {{"db", kDb}, {"query", "SELECT COUNT(*) AS n FROM messages"}, {"values", Json::array()}});
  // One answer for each insert and one for the closing select.
  ASSERT_TRUE(app_->host->wait_answers(before + kCount + 1));
  auto answers = app_->host->answers();
  for (int i = 0; i < kCount; ++i) {
    const auto& a = answers[before + static_cast<std::size_t>(i)];
    ASSERT_TRUE(a.outcome.has_value()) << a.outcome.error();
    // The table was empty, so the rows get ids 1, 2, 3 in the order they are inserted. Answer i
    // carrying id i + 1 shows that both execution and answers follow the order of sending.
    EXPECT_EQ((*a.outcome)["lastInsertId"], i + 1);
  }
  // The select was sent last and counts all 200 rows, so it did not overtake an insert.
  EXPECT_EQ(answers.back().outcome.value_or(nullptr), Json::parse(R"([{"n":200}])"));
  // The last message inserted decides the conversation's time.
  EXPECT_EQ(select("SELECT updated_at FROM conversations"), Json::parse(R"([{"updated_at":199}])"));
}

TEST_F(SqlBridge, CloseWaitsForSentStatementsAndLoadOpensAgain) {
  ASSERT_TRUE(start().has_value());
  const auto before = app_->host->answers().size();
  app_->host->call_from("main", "plugin:sql|execute",
                        {{"db", kDb},
                         {"query", "INSERT INTO system_prompts (name, prompt) VALUES ('a', 'b')"},
                         {"values", Json::array()}});
  // Sent while the insert may still be pending; close has to let it finish and not drop it.
  app_->host->call_from("main", "plugin:sql|close", {{"db", kDb}});
  ASSERT_TRUE(app_->host->wait_answers(before + 2));
  auto answers = app_->host->answers();
  EXPECT_TRUE(answers[before].outcome.has_value());
  EXPECT_EQ(answers[before + 1].outcome.value_or(nullptr), true);

  // After close the bridge does not reopen the database by itself: statements fail until load is
  // called, and a second close is an error too.
  EXPECT_EQ(execute("SELECT 1").error(), "database sqlite:ombrix.db is not loaded");
  EXPECT_EQ(err("plugin:sql|close", {{"db", kDb}}), "database sqlite:ombrix.db is not loaded");
  EXPECT_EQ(ok("plugin:sql|load", {{"db", kDb}}), kDb);
  EXPECT_EQ(select("SELECT name FROM system_prompts"), Json::parse(R"([{"name":"a"}])"));
}

TEST_F(SqlBridge, ForeignKeysAreOnAndExtensionsCannotBeLoaded) {
  ASSERT_TRUE(start().has_value());
  // SQLite leaves foreign keys off by default and keeps the setting per connection, so it has to
  // be switched on whenever the database is opened. The failing batch above depends on it.
  EXPECT_EQ(select("PRAGMA foreign_keys"), Json::parse(R"([{"foreign_keys":1}])"));
  // SQLite refuses the function before it looks at the path, so the outcome does not depend on
  // that library being present.
  auto loaded = execute("SELECT load_extension(?)", {"/usr/lib/x86_64-linux-gnu/libsqlite3.so.0"});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "error returned from database: (code: 1) not authorized");
}

TEST_F(SqlBridge, NoOtherDatabaseCanBeAttachedOrWritten) {
  ASSERT_TRUE(start().has_value());
  ASSERT_TRUE(execute("INSERT INTO system_prompts (name, prompt) VALUES ('kept', 'p')"));
  const std::string elsewhere = (dir_ / "elsewhere.db").string();
  const std::string attach = "ATTACH is not allowed: the bridge works on its own database only";
  const std::string vacuum_into = "VACUUM INTO is not allowed: the bridge writes no database file but its own";
  struct Case {
    std::string query;
    Json values;
    std::string error;
  };
  // The target is given as a literal, a bound value, a file URI and an in-memory name. A bound
  // name does not appear in the query text, so the refusal has to go by the kind of statement, not
  // by the path.
  const std::vector<Case> cases = {
      {"ATTACH DATABASE '" + elsewhere + "' AS other", Json::array(), attach},
      {"ATTACH ? AS other", {elsewhere}, attach},
      {"ATTACH 'file:" + elsewhere + "?mode=rwc' AS other", Json::array(), attach},
      {"ATTACH ':memory:' AS other", Json::array(), attach},
      {"ATTACH '' AS other", Json::array(), attach},
      {"VACUUM INTO '" + elsewhere + "'", Json::array(), vacuum_into},
      {"VACUUM main INTO ?", {elsewhere}, vacuum_into},
  };
  // Every case goes through execute and select, since either command could carry the statement.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(execute(c.query, c.values).error(), c.error);
    EXPECT_EQ(err("plugin:sql|select", {{"db", kDb}, {"query", c.query}, {"values", c.values}}), c.error);
  }
  // The error text alone would not show whether a file had been made before the refusal.
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_EQ(select("SELECT name FROM pragma_database_list ORDER BY seq"), Json::parse(R"([{"name":"main"}])"));
  // A plain VACUUM, which rebuilds the file in place, still works.
  ASSERT_TRUE(execute("VACUUM"));
  // VACUUM rebuilds through a temporary database that SQLite attaches internally, so a ban on
  // attaching has to let that one through.
  EXPECT_EQ(select("SELECT name FROM system_prompts"), Json::parse(R"([{"name":"kept"}])"));
}

TEST_F(SqlBridge, ABatchHoldingATransactionStatementIsRefusedBeforeAnythingRuns) {
  ASSERT_TRUE(start().has_value());
  const Json insert = {
      {"query", "INSERT INTO conversations (id, title, created_at, updated_at) VALUES ('c', 't', 1, 1)"},
      {"values", Json::array()}};
  // Covers lower case, optional keywords, a leading comment and a transaction statement behind
  // another one. The last entry gets the transaction error and not the one about several
  // statements, so the transaction check looks past the first statement and comes first.
  for (const char* statement :
       {"COMMIT", "commit transaction", "END", "BEGIN", "BEGIN IMMEDIATE", "ROLLBACK", "SAVEPOINT s", "RELEASE s",
        "RELEASE SAVEPOINT s", "ROLLBACK TO s", "/* a note */ COMMIT", "DELETE FROM messages; COMMIT"}) {
    SCOPED_TRACE(statement);
    // A statement before it would run first and one after it would run
    // outside the batch's transaction: neither may run.
    auto r = call("plugin:sql|execute_batch",
                  {{"db", kDb}, {"statements", {insert, {{"query", statement}, {"values", Json::array()}}, insert}}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), kTransactionStatement(2));
    EXPECT_EQ(select("SELECT COUNT(*) AS n FROM conversations"), Json::parse(R"([{"n":0}])"));
  }
  // Tables a batch makes are used by its later statements.
  auto made = call("plugin:sql|execute_batch", {{"db", kDb},
                                                {"statements",
                                                 {{{"query", "CREATE TABLE notes (x)"}, {"values", Json::array()}},
                                                  {{"query", "INSERT INTO notes VALUES (?)"}, {"values", {1}}}}}});
  // The INSERT cannot be compiled until the CREATE has run, so the check made before the batch
  // must not fail on a table that does not exist yet.
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(select("SELECT x FROM notes"), Json::parse(R"([{"x":1}])"));
}

TEST_F(SqlBridge, ASingleStatementCannotLeaveATransactionOpen) {
  ASSERT_TRUE(start().has_value());
  const std::string refused =
      "the query begins, ends or marks a transaction; the bridge runs every statement by itself and cannot hold "
      "BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT or RELEASE (send statements that belong together as one batch)";
  const Json insert = {{"query", "INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, 't', 1, 1)"},
                       {"values", {"c"}}};
  // COMMIT, END, ROLLBACK and RELEASE get the bridge's own text although nothing is open, so they
  // are stopped before SQLite could complain about a missing transaction.
  for (const char* statement : {"BEGIN", "BEGIN IMMEDIATE", "begin exclusive transaction", "SAVEPOINT s", "COMMIT",
                                "END", "ROLLBACK", "RELEASE s", "/* a note */ BEGIN"}) {
    SCOPED_TRACE(statement);
    for (const char* op : {"plugin:sql|execute", "plugin:sql|select"}) {
      auto r = call(op, {{"db", kDb}, {"query", statement}, {"values", Json::array()}});
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), refused);
    }
    // No transaction is left open: a batch begins its own and its rows stay.
    auto batch = call("plugin:sql|execute_batch", {{"db", kDb}, {"statements", {insert}}});
    // SQLite does not allow BEGIN inside an open transaction, so this batch would fail if the
    // refused statement had taken effect.
    ASSERT_TRUE(batch.has_value()) << batch.error();
    // Clears the row so that the next round can insert the same id again.
    ASSERT_TRUE(execute("DELETE FROM conversations"));
  }
  // What is written by a single statement is kept once the bridge is closed.
  ASSERT_TRUE(execute("INSERT INTO conversations (id, title, created_at, updated_at) VALUES ('kept', 't', 1, 1)"));
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(select("SELECT id FROM conversations"), Json::parse(R"([{"id":"kept"}])"));
}

// `levels` arrays inside one another, read from text as a page's call is:
// building it from values would copy it once per level.
Json nested_arrays(std::size_t levels) { return Json::parse(std::string(levels, '[') + std::string(levels, ']')); }

// Execute's arguments with `value` as the one bound value, moved in.
Json execute_args(Json value) {
  Json args = Json::object();
  args["db"] = kDb;
  args["query"] = "SELECT ? AS v";
  args["values"] = Json::array();
  // The value is itself an array and must stay a single element: two levels, [[]], become [[[]]]
  // under "values", still one bound value.
  args["values"].push_back(std::move(value));
  return args;
}

TEST_F(SqlBridge, AValueNestedTooDeeplyIsRefusedAndTheBridgeGoesOn) {
  ASSERT_TRUE(start().has_value());
  // This error names the full command, plugin:sql|execute, where the other argument errors say
  // only `execute`.
  const std::string refused =
      "invalid args `values` for command `plugin:sql|execute`: the value nests deeper than 512 levels of arrays and "
      "objects";
  // The bound value sits one level inside "values".
  struct Case {
    std::size_t levels;
    bool accepted;
  };
  // "values" counts as the first level, so 511 levels inside it make exactly 512 and pass, while
  // 512 make 513 and are refused. The two large depths could exhaust the stack of code that
  // recurses once per level.
  for (const Case& c : {Case{511, true}, Case{512, false}, Case{30'000, false}, Case{1'000'000, false}}) {
    // Traces the number of levels and not the arguments, because dumping them would itself recurse
    // through every level.
    SCOPED_TRACE(c.levels);
    auto r = call("plugin:sql|execute", execute_args(nested_arrays(c.levels)));
    if (c.accepted) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), refused);
    }
    // The core lives and answers the next call.
    EXPECT_EQ(select("SELECT 1 AS n"), Json::parse(R"([{"n":1}])"));
  }
  // Deep inside an object, inside a batch's statement.
  Json deep_object = Json::parse(std::string(30'000, '[') + "{\"a\":1}" + std::string(30'000, ']'));
  // Depth is counted from "statements": that array, the statement object and its "values" make
  // three levels before the 30,000 arrays begin. The error therefore names `statements`, not
  // `values`.
  Json statement = Json::object();
  statement["query"] = "SELECT ?";
  statement["values"] = Json::array();
  statement["values"].push_back(std::move(deep_object));
  Json batch = Json::object();
  batch["db"] = kDb;
  batch["statements"] = Json::array();
  batch["statements"].push_back(std::move(statement));
  auto r = call("plugin:sql|execute_batch", std::move(batch));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "invalid args `statements` for command `plugin:sql|execute_batch`: the value nests deeper than 512 levels "
            "of arrays and objects");
  EXPECT_EQ(select("SELECT 2 AS n"), Json::parse(R"([{"n":2}])"));
}

TEST_F(SqlBridge, SelectAnswersKeepTheColumnOrderAndHaveACap) {
  ASSERT_TRUE(start().has_value());
  // Columns in the order written; a repeated name keeps its first place and the last value.
  EXPECT_EQ(select("SELECT 1 AS z, 2 AS a, 3 AS m, 4 AS a").dump(), R"([{"z":1,"a":4,"m":3}])");

  // About 1 MiB a row: 70 rows do not fit in 64 MiB.
  const std::string rows =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70) "
      "SELECT i, replace(hex(zeroblob(524288)), '0', 'x') AS filler FROM n";
  // Writing 64 MiB is slow in a debug build.
  EXPECT_EQ(ombrix::test::call_and_wait(*app_->host, "plugin:sql|select",
                                        {{"db", kDb}, {"query", rows}, {"values", Json::array()}}, "main",
                                        std::chrono::minutes(4)),
            fw::Outcome(std::unexpect,
                        "the answer of the query is larger than 64 MiB; select fewer rows or columns "
                        "(LIMIT and OFFSET)"));
  // The connection goes on.
  EXPECT_EQ(select("SELECT 1 AS one"), Json::parse(R"([{"one":1}])"));
}

}  // namespace
}  // namespace ombrix::ext::sql::testing
