// The credential store against the session's real gnome-keyring (the test
// session starts it unlocked).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "extensions/credentials/credentials.hpp"
#include "platform/linux/secret_store.hpp"
#include "support/headless_app.hpp"

namespace {

using ombrix::Json;
namespace fw = ombrix::fw;

// Answers as text, so that a failing comparison prints something readable.
std::string shown(const fw::Outcome& o) { return o ? "ok " + o->dump() : "err " + o.error().dump(); }
// Builds the expected text in the form shown gives a success: ok(nullptr) is "ok null", while a
// string keeps its JSON quotes, so a stored "null" could not pass for a missing item.
std::string ok(const Json& v) { return "ok " + v.dump(); }

// The services hook swaps in the system store before the constructor body registers the extension,
// so the commands work on the real keyring. Items there outlive the fixture, which is why each
// test uses its own names and removes what it saved.
class CredentialsKeyring : public ::testing::Test {
 protected:
  CredentialsKeyring() { ombrix::ext::credentials::register_credentials(h.app, h.services().secrets); }

  // Sends one call and waits for its answer.
  std::string call(const std::string& op, Json args) { return shown(h.outcome(op, std::move(args))); }
  std::string save(const std::string& name, const std::string& value) {
    return call("plugin:credentials|save", {{"name", name}, {"value", value}});
  }
  std::string get(const std::string& name) { return call("plugin:credentials|get", {{"name", name}}); }
  std::string remove(const std::string& name) { return call("plugin:credentials|remove", {{"name", name}}); }

  // The session's Secret Service.
  ombrix::test::HeadlessApp h{
      {.permissions =
           ombrix::test::admitting({"plugin:credentials|save", "plugin:credentials|get", "plugin:credentials|remove"}),
       .services = [](ombrix::platform::Services& s) { s.secrets = ombrix::platform::make_system_secret_store(); },
       .answer_limit = std::chrono::seconds(30)}};
};

TEST_F(CredentialsKeyring, SaveReadOverwriteRemove) {
  const std::string name = "lifecycle-openai";
  // The value is itself JSON text with escaped quotes and non-ASCII characters; it must come back
  // as the same string, neither parsed nor re-escaped.
  const std::string first = R"({"API_KEY":"sk-first \"quoted\" ü 🔑","MODEL":"gpt"})";
  const std::string second = "line one\nline two";

  // A missing item is a success with null, not an error.
  EXPECT_EQ(get(name), ok(nullptr)) << "no item yet";
  EXPECT_EQ(save(name, first), ok(nullptr));
  EXPECT_EQ(get(name), ok(first));
  EXPECT_EQ(save(name, second), ok(nullptr));
  EXPECT_EQ(get(name), ok(second)) << "a save replaces the item";
  EXPECT_EQ(remove(name), ok(nullptr));
  EXPECT_EQ(get(name), ok(nullptr));
  EXPECT_EQ(remove(name), ok(nullptr)) << "removing an absent item succeeds";
}

TEST_F(CredentialsKeyring, ItemsAreSeparateByName) {
  ASSERT_EQ(save("sep-a", "value-a"), ok(nullptr));
  ASSERT_EQ(save("sep-b", "value-b"), ok(nullptr));
  EXPECT_EQ(remove("sep-a"), ok(nullptr));
  EXPECT_EQ(get("sep-a"), ok(nullptr));
  EXPECT_EQ(get("sep-b"), ok("value-b"));
  // Only clears up, so its answer is not checked.
  remove("sep-b");
}

TEST_F(CredentialsKeyring, QuickCallsRunInTheOrderSent) {
  // Everything is queued before the first answer; each read must see the save
  // sent just before it.
  const std::string name = "order-openai";
  constexpr int rounds = 25;
  // Answers are counted from here, so the indexes below hold even if some were recorded earlier.
  auto base = h.host->answers().size();
  for (int i = 0; i < rounds; ++i) {
    h.host->call_from("main", "plugin:credentials|save", {{"name", name}, {"value", "v" + std::to_string(i)}});
    h.host->call_from("main", "plugin:credentials|get", {{"name", name}});
  }
  h.host->call_from("main", "plugin:credentials|remove", {{"name", name}});
  h.host->call_from("main", "plugin:credentials|get", {{"name", name}});
  // 25 rounds of save and get plus the final remove and get make 52 answers.
  ASSERT_TRUE(h.host->wait_answers(base + 2 * rounds + 2, std::chrono::seconds(60)));

  auto answers = h.host->answers();
  for (int i = 0; i < rounds; ++i) {
    // Round i has its save at base + 2i and its read one later, so round 3 reads at base + 7.
    const auto& read = answers.at(base + 2 * static_cast<std::size_t>(i) + 1);
    ASSERT_EQ(read.name, "plugin:credentials|get");
    EXPECT_EQ(shown(read.outcome), ok("v" + std::to_string(i))) << "round " << i;
  }
  // The last get was sent after the remove, so it must find nothing.
  EXPECT_EQ(shown(answers.back().outcome), ok(nullptr));
}

// An item of another application with the same attribute "name" is neither
// read nor removed through the extension.
TEST_F(CredentialsKeyring, OtherApplicationsItemsAreOutOfReach) {
  // The zeroed struct leaves the attribute after "name" empty, which ends the list.
  // SECRET_SCHEMA_NONE makes libsecret match the schema name as well as the attributes, which is
  // what sets the two applications' items apart.
  static const SecretSchema other = [] {
    SecretSchema s{};
    s.name = "org.example.OtherApp";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  const char* name = "shared-name";
  GError* err = nullptr;
  // The variadic attribute list ends at a null pointer, hence the typed cast.
  ASSERT_TRUE(secret_password_store_sync(&other, SECRET_COLLECTION_DEFAULT, "other app", "foreign-secret", nullptr,
                                         &err, "name", name, static_cast<const char*>(nullptr)))
      << (err ? err->message : "");

  EXPECT_EQ(get(name), ok(nullptr));
  // Removing succeeds as for any absent name, so this answer alone does not prove the foreign item
  // was spared; the lookup below does.
  EXPECT_EQ(remove(name), ok(nullptr));

  gchar* still = secret_password_lookup_sync(&other, nullptr, &err, "name", name, static_cast<const char*>(nullptr));
  ASSERT_NE(still, nullptr) << "the other application's item must survive";
  EXPECT_STREQ(still, "foreign-secret");
  // The caller owns the looked-up password and must release it with libsecret's own function.
  secret_password_free(still);
  secret_password_clear_sync(&other, nullptr, &err, "name", name, static_cast<const char*>(nullptr));
}

}  // namespace
