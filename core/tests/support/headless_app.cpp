/*
 * Builds the app that command tests run on and carries single calls through it. The constructor
 * registers the states, lets the test alter the services record before it is shared, and sets the
 * dispatcher last. call_and_wait() then plays both the page and the main loop: it sends the call
 * and pumps the host until the answer is there.
 */
#include "support/headless_app.hpp"

#include <gtest/gtest.h>

#include "capture/commands.hpp"
#include "context/context.hpp"
#include "lib/dispatch.hpp"
#include "lib/managed_state.hpp"
#include "platform/fake/fake_services.hpp"

namespace ombrix {
// These stand in the types' own namespace because GoogleTest finds PrintTo by argument-dependent
// lookup.
void PrintTo(const PhysicalPosition& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const PhysicalSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }
}  // namespace ombrix

namespace ombrix::test {

// Assigns the list of grants, so a second call for the same operation replaces the first one's
// grants.
void admit_in_main(fw::PermissionTables& tables, std::string op, std::optional<int> scope) {
  tables.allow[std::move(op)] = {fw::Grant{std::string(fw::kOwnOrigin), {"main"}, scope}};
}

// A string rejection appears without quotes, while a string answer keeps the quotes of its JSON
// form.
std::string shown(const fw::Outcome& o) {
  if (o) return o->dump();
  return "error: " + (o.error().is_string() ? o.error().get<std::string>() : o.error().dump());
}

fw::PermissionTables admitting(std::initializer_list<std::string_view> ops, std::optional<int> scope) {
  fw::PermissionTables tables;
  for (auto op : ops) admit_in_main(tables, std::string(op), scope);
  return tables;
}

HeadlessApp::HeadlessApp(AppSetup setup) : HeadlessApp(std::make_unique<fw::HeadlessHost>(), std::move(setup)) {}

// The host member is declared before app, so the plain pointer is read before ownership moves into
// the app.
HeadlessApp::HeadlessApp(std::unique_ptr<fw::HeadlessHost> h, AppSetup setup)
    : host(h.get()),
      app(std::move(h), setup.permissions ? std::move(*setup.permissions) : permission_tables(), setup.runtime),
      answer_limit_(setup.answer_limit) {
  manage_states(app.states());
  auto services = platform::fake_services(os);
  if (setup.services) setup.services(services);
  app.states().manage(std::make_shared<platform::Services>(std::move(services)));
  // Without folders the AppDirs state is not registered at all, so a command cannot find an empty
  // one.
  if (setup.dirs) app.states().manage(std::make_shared<fw::AppDirs>(std::move(*setup.dirs)));
  capture::end_selections_when_monitors_change(app);
  app.set_command_handler(dispatch_command);
}

fw::Outcome call_and_wait(fw::HeadlessHost& host, const std::string& name, Json args, const std::string& from,
                          std::chrono::milliseconds limit, std::string origin) {
  // The answer is found by position: with 3 answers before the call, the loop waits for a fourth
  // and reads index 3. This holds only while no other call is still unanswered.
  const auto before = host.answers().size();
  host.call_from(from, name, std::move(args), std::move(origin));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The short waits alternate with pump(), because a command that hands work to the main thread
  // would otherwise never finish.
  while (!host.wait_answers(before + 1, std::chrono::milliseconds(2))) {
    host.pump();
    if (std::chrono::steady_clock::now() > deadline) {
      // Records the failure without ending the test, so the caller still receives an outcome.
      ADD_FAILURE() << name << " did not answer";
      return fw::Outcome(std::unexpect, Json("no answer"));
    }
  }
  return host.answers().at(before).outcome;
}

fw::Outcome HeadlessApp::outcome(const std::string& name, Json args, const std::string& from) {
  return call_and_wait(*host, name, std::move(args), from, answer_limit_);
}

}  // namespace ombrix::test
