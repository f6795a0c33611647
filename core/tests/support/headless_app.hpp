#pragma once
// An app on the headless host with the managed states and the command
// dispatcher, as the core's command tests need it.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "framework/app.hpp"
#include "framework/headless/headless_host.hpp"
#include "platform/fake/fake_services.hpp"

namespace ombrix {
void PrintTo(const PhysicalPosition& p, std::ostream* os);
void PrintTo(const PhysicalSize& s, std::ostream* os);
}  // namespace ombrix

namespace ombrix::test {

// Lets pages in "main" on our own origin call `op` (with an optional command scope).
void admit_in_main(fw::PermissionTables& tables, std::string op, std::optional<int> scope = std::nullopt);

// An answer as text: the JSON value, or "error: " and the rejection.
std::string shown(const fw::Outcome& o);

// Sends a call as a page in `from` would and waits for its answer, running the
// work that commands hand to the main thread meanwhile. A call that does not
// answer within `limit` fails the test and answers "no answer".
fw::Outcome call_and_wait(fw::HeadlessHost& host, const std::string& name, Json args = Json::object(),
                          const std::string& from = "main", std::chrono::milliseconds limit = std::chrono::seconds(10),
                          std::string origin = "ombrix://localhost");

struct HeadlessApp {
  fw::HeadlessHost* host;
  std::shared_ptr<platform::FakeDesktop> os = std::make_shared<platform::FakeDesktop>();  // the app's OS services
  fw::App app;
  HeadlessApp();
  explicit HeadlessApp(std::unique_ptr<fw::HeadlessHost> h);
  // Calls a command as a page in `from` would and waits for its answer,
  // running the work that commands hand to the main thread meanwhile.
  fw::Outcome outcome(const std::string& name, Json args = Json::object(), const std::string& from = "main");
  std::string call(const std::string& name, Json args = Json::object(), const std::string& from = "main") {
    return shown(outcome(name, std::move(args), from));
  }
};

}  // namespace ombrix::test
