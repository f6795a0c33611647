// open_dashboard and toggle_dashboard on the headless host: the state moves
// and every failure with the state it leaves behind.
#include <gtest/gtest.h>

#include "context/context.hpp"
#include "framework/app.hpp"
#include "framework/headless/headless_host.hpp"
#include "lib/dashboard.hpp"
#include "lib/dispatch.hpp"
#include "lib/managed_state.hpp"
#include "support/headless_app.hpp"

using namespace ombrix;
using ombrix::test::shown;

namespace {

// The state is derived from the host's window: missing means no window has the label "dashboard",
// hidden means it exists but is not visible. Focus is checked separately, because a shown window
// may lack it.
enum class State { missing, hidden, shown };

const char* name(State s) {
  switch (s) {
    case State::missing:
      return "missing";
    case State::hidden:
      return "hidden";
    case State::shown:
      return "shown";
  }
  // Reached only by a value outside the enum. With no default case, a compiler that warns about
  // switches can point out a newly added state.
  return "?";
}

// A headless app with a focused main window already present, so focus has somewhere to be other
// than the dashboard and the window count starts at 1.
struct Harness : test::HeadlessApp {
  Harness() {
    // EXPECT is used because the ASSERT macros return from the function, which does not compile in
    // a constructor.
    EXPECT_TRUE(host->create_window(main_window_def()));
    EXPECT_TRUE(host->set_focus("main"));
  }
  // Brings the dashboard to a starting state directly through the host, not through the commands
  // under test. A failed ASSERT leaves only this helper, and the test itself goes on.
  void start_as(State s) {
    if (s == State::missing) return;
    ASSERT_TRUE(create_dashboard_window(app));
    // Showing does not focus, so State::shown starts unfocused. That is why rows that fail before
    // set_focus expect focused to be false.
    if (s == State::shown) {
      ASSERT_TRUE(host->show("dashboard"));
    }
  }
  State state() const {
    // Looked up afresh on each call, since a command may have created the window in between. Null
    // means there is none.
    const auto* d = host->window("dashboard");
    return !d ? State::missing : d->visible ? State::shown : State::hidden;
  }
  bool focused() const {
    const auto* d = host->window("dashboard");
    return d && d->focused;
  }
};

// Builds the text that call() gives for a failed command. A command that succeeds without a value
// gives kNull.
std::string error(const std::string& text) { return "error: " + text; }
const std::string kNull = "null";

}  // namespace

// Checks the definition alone, without creating a window.
TEST(DashboardWindow, IsAnOrdinaryCentredWindowMadeHidden) {
  fw::WindowDef d = dashboard_window_def();
  EXPECT_EQ(d.label, "dashboard");
  EXPECT_EQ(d.url, "/chats");
  EXPECT_EQ(d.title, "Ombrix - Dashboard");
  EXPECT_TRUE(d.decorations);
  EXPECT_TRUE(d.center);
  EXPECT_EQ(d.width, 800);
  EXPECT_EQ(d.height, 600);
  // The minimum equals the initial size, so the window opens as small as it can get and can only
  // be enlarged.
  EXPECT_EQ(d.min_width, 800);
  EXPECT_EQ(d.min_height, 600);
  // Creating and showing are separate steps, which is why a failed show can leave a hidden window
  // behind.
  EXPECT_FALSE(d.visible);
  EXPECT_TRUE(d.content_protected);
  EXPECT_TRUE(d.close_hides);
  // Framework defaults for the rest: resizable, on the taskbar, not on top, opaque.
  EXPECT_TRUE(d.resizable);
  EXPECT_FALSE(d.skip_taskbar);
  EXPECT_FALSE(d.always_on_top);
  EXPECT_FALSE(d.transparent);
}

TEST(DashboardCommands, MoveTheWindowBetweenItsStates) {
  struct Case {
    State from;
    std::vector<const char*> commands;
    State to;
    bool focused;
  };
  // Each row runs its commands in turn on one host. For hidden with two toggles, the first shows
  // and focuses the window and the second hides it, so it ends hidden and unfocused.
  const Case cases[] = {
      {State::missing, {"open_dashboard"}, State::shown, true},
      {State::hidden, {"open_dashboard"}, State::shown, true},
      {State::shown, {"open_dashboard"}, State::shown, true},  // only brought forward and focused
      {State::missing, {"toggle_dashboard"}, State::shown, true},
      {State::hidden, {"toggle_dashboard"}, State::shown, true},
      {State::shown, {"toggle_dashboard"}, State::hidden, false},
      {State::hidden, {"toggle_dashboard", "toggle_dashboard"}, State::hidden, false},
      {State::hidden, {"open_dashboard", "open_dashboard", "toggle_dashboard"}, State::hidden, false},
  };
  for (const auto& c : cases) {
    // A new host for each row, so no window or focus carries over from the previous one.
    Harness h;
    h.start_as(c.from);
    for (const char* cmd : c.commands) EXPECT_EQ(h.call(cmd), kNull) << cmd << " from " << name(c.from);
    EXPECT_EQ(h.state(), c.to) << name(c.from);
    EXPECT_EQ(h.focused(), c.focused) << name(c.from);
    // Two windows are main and the dashboard. Opening twice must reuse the existing one.
    EXPECT_EQ(h.host->window_labels().size(), c.to == State::missing ? 1u : 2u);  // never a second dashboard
  }
}

TEST(DashboardCommands, EachFailureStopsWhereItHappened) {
  struct Case {
    const char* command;
    State from;
    const char* failing_op;
    const char* answer;
    State left;
    bool focused;
  };
  // The left column records that finished steps are not rolled back. Starting from missing with a
  // failing show, the window has already been created, so it stays as hidden. With a failing
  // set_focus it stays shown but unfocused. The word "new" in a message marks the path that
  // created the window.
  const Case cases[] = {
      {"open_dashboard", State::missing, "create_window", "Failed to create dashboard window: boom", State::missing,
       false},
      {"open_dashboard", State::missing, "show", "Failed to show new dashboard window: boom", State::hidden, false},
      {"open_dashboard", State::missing, "set_focus", "Failed to focus new dashboard window: boom", State::shown,
       false},
      {"open_dashboard", State::hidden, "show", "Failed to show dashboard window: boom", State::hidden, false},
      {"open_dashboard", State::hidden, "set_focus", "Failed to focus dashboard window: boom", State::shown, false},
      {"open_dashboard", State::shown, "set_focus", "Failed to focus dashboard window: boom", State::shown, false},
      {"toggle_dashboard", State::missing, "create_window", "Failed to create dashboard window: boom", State::missing,
       false},
      {"toggle_dashboard", State::missing, "set_focus", "Failed to focus new dashboard window: boom", State::shown,
       false},
      {"toggle_dashboard", State::hidden, "is_visible", "Failed to check dashboard visibility: boom", State::hidden,
       false},
      {"toggle_dashboard", State::shown, "is_visible", "Failed to check dashboard visibility: boom", State::shown,
       false},
      {"toggle_dashboard", State::shown, "hide", "Failed to hide dashboard window: boom", State::shown, false},
      {"toggle_dashboard", State::hidden, "show", "Failed to show dashboard window: boom", State::hidden, false},
      {"toggle_dashboard", State::hidden, "set_focus", "Failed to focus dashboard window: boom", State::shown, false},
  };
  for (const auto& c : cases) {
    Harness h;
    h.start_as(c.from);
    // Set only after start_as, which itself creates and shows the window and would otherwise run
    // into the failure meant for the command.
    h.host->fail_next[c.failing_op] = "boom";
    EXPECT_EQ(h.call(c.command), error(c.answer)) << c.command << " from " << name(c.from);
    EXPECT_EQ(h.state(), c.left) << c.command << " from " << name(c.from) << " failing " << c.failing_op;
    EXPECT_EQ(h.focused(), c.focused) << c.command << " failing " << c.failing_op;
    // The next request tries again from where the failure left off.
    h.host->fail_next.clear();
    // open_dashboard leads to shown from all three states, so one expectation fits whatever state
    // the failed row left.
    EXPECT_EQ(h.call("open_dashboard"), kNull);
    EXPECT_EQ(h.state(), State::shown);
  }
}
