// The credential-store extension's own rules, on the in-memory store: the
// arguments it accepts and what a store failure looks like to the page.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "extensions/credentials/credentials.hpp"
#include "platform/fake/memory_secret_store.hpp"
#include "support/headless_app.hpp"

namespace {

using ombrix::Json;
namespace fw = ombrix::fw;

// The constructor body hands h.services().secrets to the extension, which works because members
// are built before the body runs. Calls made through error_of take the app's command path, while
// store reaches the same in-memory object directly, so a test can set up a failure or look at the
// items without going through the commands.
class CredentialsExtension : public ::testing::Test {
 protected:
  CredentialsExtension() { ombrix::ext::credentials::register_credentials(h.app, h.services().secrets); }

  // The rejection text of one call ("" when it succeeded).
  std::string error_of(const std::string& op, Json args) {
    const auto o = h.outcome(op, std::move(args));
    // The success value is dropped, so "" says only that the call was not rejected.
    return o ? std::string() : o.error().get<std::string>();
  }

  // Must stay declared before store, whose initialiser reads h.os.
  ombrix::test::HeadlessApp h{
      {.permissions = ombrix::test::admitting(
           {"plugin:credentials|save", "plugin:credentials|get", "plugin:credentials|remove"})}};
  // The fakes' in-memory store, which the app's services record holds.
  std::shared_ptr<ombrix::platform::MemorySecretStore> store = h.os->secrets;
};

// Whole messages are compared, so any quoting of 918273645 or sk-x would fail the test; a wrong
// type is named only as "number" or "object".
TEST_F(CredentialsExtension, ArgumentErrorsNeverEchoTheValue) {
  struct Case {
    const char* what;
    Json args;
    std::string expected;
  };
  const Case cases[] = {
      {"missing name",
       {{"value", "x"}},
       "invalid args `name` for command `plugin:credentials|save`: command plugin:credentials|save missing required "
       "key name"},
      {"missing value",
       {{"name", "openai"}},
       "invalid args `value` for command `plugin:credentials|save`: command plugin:credentials|save missing required "
       "key value"},
      {"number as value",
       {{"name", "openai"}, {"value", 918273645}},
       "invalid args `value` for command `plugin:credentials|save`: invalid type: number, expected a string"},
      {"object as value",
       {{"name", "openai"}, {"value", {{"API_KEY", "sk-x"}}}},
       "invalid args `value` for command `plugin:credentials|save`: invalid type: object, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of("plugin:credentials|save", c.args), c.expected);
  }
  // A rejected save must stop before the store, leaving no partial item.
  EXPECT_TRUE(store->items().empty());
}

TEST_F(CredentialsExtension, StoreFailuresReachThePageWithoutTheValue) {
  const std::string secret = "sk-leaky-123456";
  // A store whose reason happens to quote the secret it was given.
  store->fail_with("backend said: cannot store " + secret);
  EXPECT_EQ(error_of("plugin:credentials|save", {{"name", "openai"}, {"value", secret}}),
            "Failed to save credential \"openai\": backend said: cannot store [redacted]");

  // The new reason replaces the earlier one and stays in force for both calls below. It quotes no
  // secret, so it must arrive unchanged.
  store->fail_with("the keyring is locked");
  EXPECT_EQ(error_of("plugin:credentials|get", {{"name", "openai"}}),
            "Failed to read credential \"openai\": the keyring is locked");
  EXPECT_EQ(error_of("plugin:credentials|remove", {{"name", "openai"}}),
            "Failed to remove credential \"openai\": the keyring is locked");
}

TEST_F(CredentialsExtension, NamesThatAreEmptyOrHoldNulAreRefused) {
  ASSERT_EQ(error_of("plugin:credentials|save", {{"name", "a"}, {"value", "kept"}}), "");
  // The explicit length 3 keeps the NUL and the x; built from the literal alone, the string would
  // end at "a".
  const std::string with_nul("a\0x", 3);
  for (const char* op : {"plugin:credentials|save", "plugin:credentials|get", "plugin:credentials|remove"}) {
    SCOPED_TRACE(op);
    const std::string prefix = fmt::format("invalid args `name` for command `{}`: ", op);
    EXPECT_EQ(error_of(op, {{"name", ""}, {"value", "v"}}), prefix + "a credential name cannot be empty");
    // Cut at the NUL it would be the item "a".
    EXPECT_EQ(error_of(op, {{"name", with_nul}, {"value", "v"}}),
              prefix + "a credential name cannot contain a NUL character");
  }
  // Had the NUL name been cut to "a", the save would have changed "kept" to "v" and the remove
  // would have deleted the item.
  EXPECT_EQ(store->items(), (std::map<std::string, std::string>{{"a", "kept"}}));
}

}  // namespace
