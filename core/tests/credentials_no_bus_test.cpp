// The credential store when the session bus cannot be reached: every call
// fails with a clear text, a read is never mistaken for "no item", and the
// value does not appear in any answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "extensions/credentials/credentials.hpp"
#include "platform/linux/secret_store.hpp"
#include "support/headless_app.hpp"

namespace {

using ombrix::Json;
namespace fw = ombrix::fw;

TEST(CredentialsWithoutBus, EveryOperationFailsClearly) {
  // Before anything in this process talks to D-Bus.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ombrix-test/bus", 1), 0);

  ombrix::test::HeadlessApp h(
      {.permissions =
           ombrix::test::admitting({"plugin:credentials|save", "plugin:credentials|get", "plugin:credentials|remove"}),
       .services = [](ombrix::platform::Services& s) { s.secrets = ombrix::platform::make_system_secret_store(); }});
  ombrix::ext::credentials::register_credentials(h.app, h.services().secrets);

  const std::string secret = "sk-never-shown-0123456789";
  h.host->call_from("main", "plugin:credentials|save", {{"name", "openai"}, {"value", secret}});
  h.host->call_from("main", "plugin:credentials|get", {{"name", "openai"}});
  h.host->call_from("main", "plugin:credentials|remove", {{"name", "openai"}});
  ASSERT_TRUE(h.host->wait_answers(3, std::chrono::seconds(30)));

  const auto answers = h.host->answers();
  const char* expected_start[] = {
      "Failed to save credential \"openai\": the Secret Service is not available (",
      "Failed to read credential \"openai\": the Secret Service is not available (",
      "Failed to remove credential \"openai\": the Secret Service is not available (",
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(answers[i].name);
    ASSERT_FALSE(answers[i].outcome.has_value()) << "must fail, got " << answers[i].outcome->dump();
    const auto text = answers[i].outcome.error().get<std::string>();
    EXPECT_TRUE(text.starts_with(expected_start[i])) << text;
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

}  // namespace
