// The shortcut commands and handler on the test session's X server: the
// set-up step's key grabs, keys typed by xdotool and XTest, and another X
// client holding a combination. Windows are the headless host's records.
// gtest before Xlib: Xlib's macros (None, Bool) clash with gtest's names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

#include "context/context.hpp"
#include "lib/setup.hpp"
#include "platform/linux/x11_hotkeys.hpp"
#include "shortcuts/shortcut_state.hpp"
#include "support/headless_app.hpp"
#include "support/shortcut_desktop.hpp"
#include "support/x11_keyboard.hpp"

using namespace ombrix;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Drives the shortcut commands end to end: real key events reach the app through its X11 key
// grabs, while windows, events and the stepping clock belong to the headless host. Each test first
// calls update_shortcuts, then sends keys through a second X client or xdotool, and pumps until
// the effect shows. Real time passes in the pumping helpers, but a held move steps on only when
// the host's clock is advanced, so positions can be compared exactly.
struct XDesktop : test::HeadlessApp {
  test::OtherClient user;
  std::size_t seen_events = 0;

  XDesktop() {
    EXPECT_NE(user.dpy, nullptr);
    EXPECT_TRUE(host->create_window(main_window_def()));
    testing::internal::CaptureStderr();
    auto r = setup_app(app, {"Ombrix", std::filesystem::path("/opt/ombrix/ombrix"), platform::open_x11_hotkeys});
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r) << r.error();
    for (const auto& e : test::kShortcutEvents) app.events().page_listen("main", e);
  }
  // Reads the key grabs (the GLib loop) and runs what they posted.
  void pump_for(std::chrono::milliseconds d) {
    test::pump_for(d);
    host->pump();
  }
  bool pump_until(const std::function<bool()>& done) {
    return test::pump_until([&] {
      host->pump();
      return done();
    });
  }
  // Returns only what came since the last call. The host's list is never cleared here, so events()
  // keeps counting from the start of the test.
  std::vector<std::string> take_events() {
    host->pump();
    auto all = host->events();
    std::vector<std::string> out;
    for (std::size_t i = seen_events; i < all.size(); ++i) out.push_back(all[i].event + " " + all[i].payload.dump());
    seen_events = all.size();
    return out;
  }
  std::size_t events() const { return host->events().size(); }
  fw::PhysicalPosition main_position() const { return host->window("main")->position; }
  std::size_t moves() { return app.state<shortcuts::MoveWindowState>().active_moves.lock_even_if_poisoned()->size(); }
};

// The text goes through the shell; 0 means that xdotool ran and succeeded.
int xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()); }

}  // namespace

TEST(X11Shortcuts, AShortcutHeldDownWithXdotoolRaisesItsEventsOnce) {
  XDesktop h;
  ASSERT_EQ(h.call("update_shortcuts", {{"config", test::default_shortcuts_config()}}), "null");
  {
    test::QuickAutoRepeat quick(h.user.dpy);
    ASSERT_EQ(xdotool("keydown ctrl+shift+t"), 0);
    // Kept in a variable and asserted after the keyup: a failed ASSERT returns at once and would
    // leave the keys down on the X server.
    bool pressed = h.pump_until([&] { return h.events() >= 1; });
    h.pump_for(300ms);  // held: the server repeats the key meanwhile
    ASSERT_EQ(xdotool("keyup ctrl+shift+t"), 0);
    ASSERT_TRUE(pressed);
  }
  ASSERT_TRUE(h.pump_until([&] { return h.events() >= 2; }));
  // Leaves time for a surplus event from the key repeat to arrive, which ElementsAre would then
  // catch.
  h.pump_for(50ms);
  EXPECT_THAT(h.take_events(), ElementsAre("voice-to-text-pressed {}", "voice-to-text-released {}"));

  ASSERT_EQ(xdotool("key ctrl+shift+s"), 0);
  ASSERT_TRUE(h.pump_until([&] { return h.events() >= 3; }));
  EXPECT_THAT(h.take_events(), ElementsAre("trigger-screenshot {}"));
}

TEST(X11Shortcuts, ACombinationAnotherClientHoldsIsReportedAsRefused) {
  XDesktop h;
  // The grab has to come before update_shortcuts, as X refuses a combination to whoever asks
  // second.
  ASSERT_EQ(h.user.grab_ctrl_shift(XK_s), 0);
  const std::string refused = "This shortcut is already registered by another program";
  EXPECT_EQ(h.call("update_shortcuts", {{"config", test::default_shortcuts_config()}}),
            "error: Some shortcuts could not be registered: screenshot (ctrl+shift+s) - " + refused);
  EXPECT_THAT(h.take_events(),
              ElementsAre(R"(shortcut-registration-error [["screenshot","ctrl+shift+s",")" + refused + R"("]])"));
  auto registered = Json::parse(h.call("get_registered_shortcuts"));
  // One refusal does not undo the others: the remaining shortcuts stay registered.
  EXPECT_EQ(registered.size(), 11u);
  EXPECT_FALSE(registered.contains("screenshot"));
  h.user.ungrab_ctrl_shift(XK_s);
}

TEST(X11Shortcuts, AHeldMoveStopsOnItsReleaseOrWhenItsKeyIsFoundUp) {
  XDesktop h;
  ASSERT_EQ(h.call("update_shortcuts", {{"config", test::default_shortcuts_config()}}), "null");
  auto start = h.main_position();

  // Released as usual: the move ends with the release.
  h.user.key(XK_Control_L, true);
  h.user.key(XK_Down, true);
  ASSERT_TRUE(h.pump_until([&] { return h.main_position().y == start.y + 12; }));
  // Two steps of 16 ms at 12 pixels each, on top of the first step made by the press: 12 + 24 =
  // 36.
  h.host->advance(32ms);
  EXPECT_EQ(h.main_position().y, start.y + 36);
  h.user.key(XK_Down, false);
  ASSERT_TRUE(h.pump_until([&] { return h.moves() == 0; }));
  // Long enough for six more steps, had the move outlived its release.
  h.host->advance(100ms);
  EXPECT_EQ(h.main_position().y, start.y + 36);
  h.user.key(XK_Control_L, false);

  // The release is not read before the next step: the key is asked instead.
  h.user.key(XK_Control_L, true);
  h.user.key(XK_Right, true);
  ASSERT_TRUE(h.pump_until([&] { return h.main_position().x == start.x + 12; }));
  h.host->advance(16ms);
  EXPECT_EQ(h.main_position().x, start.x + 24);
  // No pumping between these releases and the next advance, so the release event is still unread
  // when the step falls due.
  h.user.key(XK_Right, false);
  h.user.key(XK_Control_L, false);
  testing::internal::CaptureStderr();
  h.host->advance(16ms);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Stopped moving right: the key is no longer held\n"));
  EXPECT_EQ(h.moves(), 0u);
  // Now the late release is read; with the move already gone it must change nothing.
  h.pump_for(100ms);
  h.host->advance(100ms);
  EXPECT_EQ(h.main_position(), (fw::PhysicalPosition{start.x + 24, start.y + 36}));
}
