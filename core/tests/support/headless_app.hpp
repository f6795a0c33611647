#pragma once
// An app on the headless host with the managed states, the OS services record
// (fakes of one desktop, or real services a test chooses) and the command
// dispatcher: what the core's command and extension tests run against.
#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/app_dirs.hpp"
#include "framework/headless/headless_host.hpp"
#include "platform/fake/fake_services.hpp"

namespace ombrix {
void PrintTo(const PhysicalPosition& p, std::ostream* os);
void PrintTo(const PhysicalSize& s, std::ostream* os);
}  // namespace ombrix

namespace ombrix::test {

// Lets pages in "main" on our own origin call `op` (with an optional command scope).
void admit_in_main(fw::PermissionTables& tables, std::string op, std::optional<int> scope = std::nullopt);
// Tables that admit exactly `ops` for "main" (each with the optional command scope).
fw::PermissionTables admitting(std::initializer_list<std::string_view> ops, std::optional<int> scope = std::nullopt);

// An answer as text: the JSON value, or "error: " and the rejection.
std::string shown(const fw::Outcome& o);

// Sends a call as a page in `from` would and waits for its answer, running the
// work that commands hand to the main thread meanwhile. A call that does not
// answer within `limit` fails the test and answers "no answer".
fw::Outcome call_and_wait(fw::HeadlessHost& host, const std::string& name, Json args = Json::object(),
                          const std::string& from = "main", std::chrono::milliseconds limit = std::chrono::seconds(10),
                          std::string origin = "ombrix://localhost");

// How a test wants its app; what it leaves alone is as in the product.
struct AppSetup {
  // Who may call which extension operation; without tables, the product's.
  std::optional<fw::PermissionTables> permissions{};
  // Changes the services record before anything takes a service from it: a
  // real service in place of its fake, or a recorder of the test's own.
  std::function<void(platform::Services&)> services{};
  // The app's config and data folders; without them, the app has none.
  std::optional<fw::AppDirs> dirs{};
  // How long outcome() and call() wait for an answer.
  std::chrono::milliseconds answer_limit = std::chrono::seconds(10);
  // The runtime's pools; without sizes, the machine's defaults.
  fw::RuntimeSize runtime{};
};

// An extension under test is registered on `app` with its service from
// services(), as the program registers it.
struct HeadlessApp {
  fw::HeadlessHost* host;
  std::shared_ptr<platform::FakeDesktop> os = std::make_shared<platform::FakeDesktop>();  // the fakes' desktop
  fw::App app;
  HeadlessApp() : HeadlessApp(AppSetup{}) {}
  explicit HeadlessApp(AppSetup setup);
  // The services record the app runs on.
  platform::Services& services() { return app.state<platform::Services>(); }
  // Calls a command as a page in `from` would and waits for its answer,
  // running the work that commands hand to the main thread meanwhile.
  fw::Outcome outcome(const std::string& name, Json args = Json::object(), const std::string& from = "main");
  std::string call(const std::string& name, Json args = Json::object(), const std::string& from = "main") {
    return shown(outcome(name, std::move(args), from));
  }

 private:
  HeadlessApp(std::unique_ptr<fw::HeadlessHost> h, AppSetup setup);
  std::chrono::milliseconds answer_limit_;
};

}  // namespace ombrix::test
