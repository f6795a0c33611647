// The rules the front end relies on: triggers, the cascade, the checks.
#include <gtest/gtest.h>

#include <optional>

#include "sql_test_fixture.hpp"

namespace ombrix::ext::sql::testing {
namespace {

// A step written with the query alone binds no values, because values then stays an empty array.
struct Step {
  std::string query;
  Json values = Json::array();
};

// Earlier steps must succeed; only the last one may fail, and only when error is set. The check
// query runs in both situations, so a refused statement is also shown to leave the rows as they
// were. A case without steps tests what the common start alone produces.
struct SchemaCase {
  std::string name;
  std::vector<Step> steps;           // after the common start below
  std::optional<std::string> error;  // text the last step fails with
  std::string check;                 // a query whose rows are compared
  Json rows;
};

// Every case starts from conversation "c1" (created and updated at 1000) and
// its message "m1" at 5000, plus an empty conversation "c2" updated at 1.
const std::vector<Step> kStart = {
    {"INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", {"c1", "First", 1000, 1000}},
    {"INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", {"c2", "Second", 1, 1}},
    {"INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) VALUES (?, ?, ?, ?, ?, ?)",
     {"m1", "c1", "user", "hello", 5000, nullptr}},
};

// The values bind in column order: id, conversation, role, content, timestamp, attached files.
// Cases that break one rule keep the other values acceptable, so the expected error can come from
// that rule alone.
const std::string kInsertMessage =
    "INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files) VALUES (?, ?, ?, ?, ?, ?)";
// Both conversations are read, so a change to the wrong one shows up as well. The order is fixed
// because JSON arrays compare position by position.
const std::string kTimes = "SELECT id, updated_at FROM conversations ORDER BY id";

// The start inserts m1 at 5000, which already moves c1 from 1000 to 5000; the expected times build
// on that. The case that updates content first sets c1 to 9, as 5000 would otherwise be there with
// or without the trigger. The error codes are SQLite's extended constraint codes, 19 plus a
// multiple of 256: 275 is 19 + 1 * 256 for CHECK, 787 is 19 + 3 * 256 for a foreign key, 1299 is
// 19 + 5 * 256 for NOT NULL and 1555 is 19 + 6 * 256 for a primary key.
const std::vector<SchemaCase> kCases = {
    {"an inserted message sets its conversation's time",
     {},
     std::nullopt,
     kTimes,
     Json::parse(R"([{"id":"c1","updated_at":5000},{"id":"c2","updated_at":1}])")},
    {"an older message moves the time back (no maximum)",
     {{kInsertMessage, {"m2", "c1", "assistant", "", 3000, nullptr}}},
     std::nullopt,
     kTimes,
     Json::parse(R"([{"id":"c1","updated_at":3000},{"id":"c2","updated_at":1}])")},
    {"an updated timestamp is copied to the conversation",
     {{"UPDATE messages SET timestamp = ? WHERE id = ?", {7000, "m1"}}},
     std::nullopt,
     kTimes,
     Json::parse(R"([{"id":"c1","updated_at":7000},{"id":"c2","updated_at":1}])")},
    {"an update of any column copies the message's time",
     {{"UPDATE conversations SET updated_at = 9 WHERE id = 'c1'"},
      {"UPDATE messages SET content = ? WHERE id = ?", {"edited", "m1"}}},
     std::nullopt,
     kTimes,
     Json::parse(R"([{"id":"c1","updated_at":5000},{"id":"c2","updated_at":1}])")},
    {"a message moved to another conversation updates that one",
     {{"UPDATE messages SET conversation_id = ? WHERE id = ?", {"c2", "m1"}}},
     std::nullopt,
     kTimes,
     Json::parse(R"([{"id":"c1","updated_at":5000},{"id":"c2","updated_at":5000}])")},
    {"deleting a message leaves the conversation's time",
     {{"DELETE FROM messages WHERE id = ?", {"m1"}}},
     std::nullopt,
     kTimes,
     Json::parse(R"([{"id":"c1","updated_at":5000},{"id":"c2","updated_at":1}])")},
    {"deleting a conversation deletes its messages",
     {{kInsertMessage, {"m2", "c1", "assistant", "answer", 5001, "[]"}},
      {kInsertMessage, {"m3", "c2", "system", "other", 10, nullptr}},
      {"DELETE FROM conversations WHERE id = ?", {"c1"}}},
     std::nullopt,
     "SELECT id, conversation_id FROM messages ORDER BY id",
     Json::parse(R"([{"id":"m3","conversation_id":"c2"}])")},
    {"a message of an unknown conversation is refused",
     {{kInsertMessage, {"m2", "nope", "user", "x", 1, nullptr}}},
     "error returned from database: (code: 787) FOREIGN KEY constraint failed",
     "SELECT COUNT(*) AS n FROM messages",
     Json::parse(R"([{"n":1}])")},
    {"a role outside the three is refused",
     {{kInsertMessage, {"m2", "c1", "tool", "x", 1, nullptr}}},
     "error returned from database: (code: 275) CHECK constraint failed: role IN ('user', 'assistant', 'system')",
     "SELECT COUNT(*) AS n FROM messages",
     Json::parse(R"([{"n":1}])")},
    {"a null content is refused",
     {{kInsertMessage, {"m2", "c1", "user", nullptr, 1, nullptr}}},
     "error returned from database: (code: 1299) NOT NULL constraint failed: messages.content",
     "SELECT COUNT(*) AS n FROM messages",
     Json::parse(R"([{"n":1}])")},
    {"a message id is unique across conversations",
     {{kInsertMessage, {"m1", "c2", "user", "x", 1, nullptr}}},
     "error returned from database: (code: 1555) UNIQUE constraint failed: messages.id",
     "SELECT id, conversation_id FROM messages",
     Json::parse(R"([{"id":"m1","conversation_id":"c1"}])")},
    {"a conversation without a title is refused",
     {{"INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)", {"c3", nullptr, 1, 1}}},
     "error returned from database: (code: 1299) NOT NULL constraint failed: conversations.title",
     "SELECT COUNT(*) AS n FROM conversations",
     Json::parse(R"([{"n":2}])")},
};

using SqlSchema = SqlBridge;

// All cases share one test body, so a failing ASSERT ends the run and leaves the later cases
// untried, while a failing EXPECT lets them go on. The trace adds the case name to each failure
// message.
TEST_F(SqlSchema, ConversationAndMessageRules) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The app goes before its folder is deleted, and the next start() then migrates a new, empty
    // database. Without this the fixed ids of the start rows would collide from the second case
    // on.
    stop();
    std::filesystem::remove_all(config_dir());
    ASSERT_TRUE(start().has_value());
    for (const auto& s : kStart) ASSERT_TRUE(execute(s.query, s.values).has_value());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      auto r = execute(c.steps[i].query, c.steps[i].values);
      // With three steps, i is 2 at the last one and 2 + 1 == 3 holds; steps 0 and 1 take the
      // other branch even when an error is expected.
      if (i + 1 == c.steps.size() && c.error) {
        ASSERT_FALSE(r.has_value());
        // The whole text is compared, so both the code and the constraint named after it are fixed
        // by the case.
        EXPECT_EQ(r.error(), *c.error);
      } else {
        ASSERT_TRUE(r.has_value()) << r.error();
      }
    }
    EXPECT_EQ(select(c.check), c.rows);
  }
}

// Follows one row through three stages: the times given at insertion, an update that writes
// updated_at itself, and one that does not. The stages depend on each other, since the last needs
// the old date left by the second.
TEST_F(SqlSchema, SystemPromptTimesFollowTheDefaultsAndTheTrigger) {
  ASSERT_TRUE(start().has_value());
  auto inserted = execute("INSERT INTO system_prompts (name, prompt) VALUES (?, ?)", {"Coach", "Be brief"});
  ASSERT_TRUE(inserted.has_value()) << inserted.error();
  const auto id = (*inserted)["lastInsertId"];
  // The clock's value is not predictable, so the query tests its shape and the equality of the two
  // times; SQLite answers 1 or 0 for each. The single id is wrapped with Json::array because a
  // braced single value may be taken as the value itself instead of a list.
  auto row = select(
      "SELECT created_at, updated_at, created_at = updated_at AS same, "
      "created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "
      "AS shaped FROM system_prompts WHERE id = ?",
      Json::array({id}));
  // The checks below index row[0], so the test has to end here if no row came back.
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0]["same"], 1);
  EXPECT_EQ(row[0]["shaped"], 1);

  // An update that writes updated_at keeps the written value.
  ASSERT_TRUE(execute("UPDATE system_prompts SET prompt = ?, updated_at = ? WHERE id = ?",
                      {"Be kind", "2001-02-03 04:05:06", id}));
  EXPECT_EQ(select("SELECT updated_at FROM system_prompts WHERE id = ?", Json::array({id})),
            Json::parse(R"([{"updated_at":"2001-02-03 04:05:06"}])"));

  // One that leaves it alone moves it to now.
  ASSERT_TRUE(execute("UPDATE system_prompts SET name = ? WHERE id = ?", {"Mentor", id}));
  // The stored date is from 2001 at this point, so it falls in the last minute only if this update
  // moved it. Comparing text works because this format sorts in time order. The first value bound
  // is the created_at read earlier, the second the id.
  EXPECT_EQ(select("SELECT name, updated_at >= datetime('now', '-1 minute') AND updated_at <= datetime('now') AS now, "
                   "created_at = ? AS created_kept FROM system_prompts WHERE id = ?",
                   {row[0]["created_at"], id}),
            Json::parse(R"([{"name":"Mentor","now":1,"created_kept":1}])"));
}

// The name column accepts duplicates, so the id is what tells two prompts apart.
TEST_F(SqlSchema, PromptsMayShareANameAndIdsAreNeverReused) {
  ASSERT_TRUE(start().has_value());
  const std::string insert = "INSERT INTO system_prompts (name, prompt) VALUES (?, ?)";
  auto a = execute(insert, {"Same", "one"});
  auto b = execute(insert, {"Same", "two"});
  ASSERT_TRUE(a && b);
  EXPECT_NE((*a)["lastInsertId"], (*b)["lastInsertId"]);
  // The newest row is the one to delete: with ids 1 and 2, a table that takes the highest existing
  // id plus one would hand out 2 again, while this one has to give 3 or more.
  ASSERT_TRUE(execute("DELETE FROM system_prompts WHERE id = ?", Json::array({(*b)["lastInsertId"]})));
  auto c = execute(insert, {"Same", "three"});
  ASSERT_TRUE(c);
  EXPECT_GT((*c)["lastInsertId"].get<std::int64_t>(), (*b)["lastInsertId"].get<std::int64_t>());
  // Three rows were inserted and one deleted, so "one" and "three" remain.
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM system_prompts WHERE name = 'Same'"), Json::parse(R"([{"n":2}])"));
}

}  // namespace
}  // namespace ombrix::ext::sql::testing
