// Presses and releases of registered shortcuts on a recorded desktop: the
// events each action raises, what it does to the windows, and moving the
// overlay while a move shortcut is held (on the host's own clock).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

#include "base/result.hpp"
#include "context/context.hpp"
#include "shortcuts/handler.hpp"
#include "shortcuts/shortcut_state.hpp"
#include "support/shortcut_desktop.hpp"

using namespace ombrix;
using namespace std::chrono_literals;
using test::ShortcutDesktop;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

constexpr auto pressed = ext::global_shortcut::ShortcutState::pressed;
constexpr auto released = ext::global_shortcut::ShortcutState::released;

struct Desktop : ShortcutDesktop {
  Desktop() {
    Json config = test::default_shortcuts_config();
    config["bindings"]["my_action"] = {{"action", "my_action"}, {"key", "alt+shift+F9"}, {"enabled", true}};
    EXPECT_EQ(update(config), "null");
  }
  const fw::HeadlessWindow& main() const { return *host->window("main"); }
  const fw::HeadlessWindow& dashboard() const { return *host->window("dashboard"); }
  bool hidden_flag() { return *app.state<shortcuts::WindowVisibility>().is_hidden.lock_even_if_poisoned(); }
  // Reports a shortcut to the handler straight, as the extension would.
  void handle(const char* keys, ext::global_shortcut::ShortcutState state) {
    shortcuts::handle_global_shortcut(app, {keys, ShortcutDesktop::keys(keys), state},
                                      [](fw::App&) -> Result<> { return {}; });
  }
  std::size_t moves() { return app.state<shortcuts::MoveWindowState>().active_moves.lock_even_if_poisoned()->size(); }
};

}  // namespace

TEST(ShortcutHandler, EachActionRaisesItsEventOnPress) {
  struct Case {
    const char* keys;
    std::vector<std::string> on_press;
    std::vector<std::string> on_release;
  };
  const Case cases[] = {
      {"ctrl+shift+s", {"trigger-screenshot {}"}, {}},
      {"ctrl+shift+i", {"focus-text-input {}"}, {}},
      {"ctrl+shift+m", {"toggle-system-audio {}"}, {}},
      {"ctrl+shift+a", {"start-audio-recording {}"}, {}},
      {"ctrl+shift+enter", {"listen-mode-query {}"}, {}},
      {"ctrl+shift+t", {"voice-to-text-pressed {}"}, {"voice-to-text-released {}"}},
      {"Shift+Alt+f9", {R"(custom-shortcut-triggered {"action":"my_action"})"}, {}},
      {"ctrl+backslash", {"toggle-window-visibility true"}, {}},
      {"ctrl+shift+d", {}, {}},
      {"ctrl+up", {}, {}},
  };
  for (const auto& c : cases) {
    Desktop h;
    h.take_events();
    testing::internal::CaptureStderr();
    h.press(c.keys);
    EXPECT_EQ(h.take_events(), c.on_press) << c.keys;
    h.release(c.keys);
    EXPECT_EQ(h.take_events(), c.on_release) << c.keys;
    std::string err = testing::internal::GetCapturedStderr();
    // Presses of ordinary actions are logged; dictation and moves are not.
    bool logged = err.find("Shortcut triggered: ") != std::string::npos;
    EXPECT_EQ(logged, std::string(c.keys) != "ctrl+shift+t" && std::string(c.keys) != "ctrl+up") << c.keys;
  }
}

TEST(ShortcutHandler, ShortcutsThatBringUpTheOverlayShowAndFocusItOnlyWhenHidden) {
  Desktop h;
  ASSERT_TRUE(h.main().visible);
  for (const char* keys : {"ctrl+shift+m", "ctrl+shift+a", "ctrl+shift+i"}) {
    ASSERT_TRUE(h.host->set_focus("dashboard"));
    h.tap(keys);
    EXPECT_FALSE(h.main().focused && std::string(keys) != "ctrl+shift+i") << keys << ": focused although visible";

    ASSERT_TRUE(h.host->hide("main"));
    h.tap(keys);
    EXPECT_TRUE(h.main().visible) << keys;
    EXPECT_TRUE(h.main().focused) << keys;
  }
  h.take_events();

  // system_audio: a failed show stops with a line, a failed focus goes on,
  // and a visibility that cannot be read skips both.
  struct Case {
    const char* keys;
    const char* fail;
    std::vector<std::string> events;
    const char* log;
  };
  const Case cases[] = {
      {"ctrl+shift+m", "show:main", {}, "Failed to show window: no screen\n"},
      {"ctrl+shift+m", "set_focus:main", {"toggle-system-audio {}"}, "Failed to focus window: no screen\n"},
      {"ctrl+shift+m", "is_visible:main", {"toggle-system-audio {}"}, ""},
      {"ctrl+shift+a", "show:main", {}, ""},
      {"ctrl+shift+a", "set_focus:main", {"start-audio-recording {}"}, "Failed to focus window: no screen\n"},
      {"ctrl+shift+i", "show:main", {"focus-text-input {}"}, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(h.host->hide("main"));
    h.host->fail_next[c.fail] = "no screen";
    testing::internal::CaptureStderr();
    h.tap(c.keys);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.take_events(), c.events) << c.keys << " with " << c.fail;
    if (*c.log)
      EXPECT_THAT(err, HasSubstr(c.log)) << c.keys << " with " << c.fail;
    else
      EXPECT_EQ(err.find("Failed"), std::string::npos) << c.keys << " with " << c.fail << ": " << err;
    if (std::string(c.fail) == "is_visible:main") {
      EXPECT_FALSE(h.main().visible);
    }
    h.host->fail_next.clear();
  }
}

TEST(ShortcutHandler, TheToggleFlipsTheHiddenFlagAndBringsTheOverlayBackOnTheWayOut) {
  Desktop h;
  h.take_events();
  ASSERT_TRUE(h.host->set_focus("dashboard"));
  h.tap("ctrl+backslash");
  EXPECT_THAT(h.take_events(), ElementsAre("toggle-window-visibility true"));
  EXPECT_TRUE(h.hidden_flag());
  EXPECT_TRUE(h.main().visible);  // the page hides its bar, the window stays
  EXPECT_FALSE(h.main().focused);

  ASSERT_TRUE(h.host->hide("main"));
  h.tap("ctrl+backslash");
  EXPECT_THAT(h.take_events(), ElementsAre("toggle-window-visibility false", "focus-text-input {}"));
  EXPECT_FALSE(h.hidden_flag());
  EXPECT_TRUE(h.main().visible);
  EXPECT_TRUE(h.main().focused);

  // Each step on the way back runs even when the one before failed.
  h.tap("ctrl+backslash");
  h.take_events();
  h.host->fail_next["show:main"] = "no screen";
  h.host->fail_next["set_focus:main"] = "no focus";
  testing::internal::CaptureStderr();
  h.tap("ctrl+backslash");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(h.take_events(), ElementsAre("toggle-window-visibility false", "focus-text-input {}"));
  EXPECT_THAT(err, HasSubstr("Failed to show window: no screen\nFailed to focus window: no focus\n"));

  // Other shortcuts that show the overlay leave the flag alone.
  h.tap("ctrl+backslash");
  h.tap("ctrl+shift+i");
  EXPECT_TRUE(h.hidden_flag());
}

TEST(ShortcutHandler, TheDashboardShortcutTogglesTheDashboard) {
  Desktop h;
  ASSERT_FALSE(h.dashboard().visible);  // made hidden by the set-up step
  h.tap("ctrl+shift+d");
  EXPECT_TRUE(h.dashboard().visible);
  EXPECT_TRUE(h.dashboard().focused);
  h.tap("ctrl+shift+d");
  EXPECT_FALSE(h.dashboard().visible);

  struct Case {
    const char* fail;
    const char* log;
  };
  const Case cases[] = {
      {"is_visible:dashboard", "Failed to check dashboard visibility: broken\n"},
      {"show:dashboard", "Failed to show dashboard window: broken\n"},
  };
  for (const auto& c : cases) {
    h.host->fail_next[c.fail] = "broken";
    testing::internal::CaptureStderr();
    h.tap("ctrl+shift+d");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.log));
    h.host->fail_next.clear();
  }
  EXPECT_TRUE(h.dashboard().focused);  // focused even though the show failed
  ASSERT_TRUE(h.host->hide("dashboard"));

  // A dashboard that is gone is made again, shown and focused.
  ASSERT_TRUE(h.host->destroy("dashboard"));
  testing::internal::CaptureStderr();
  h.tap("ctrl+shift+d");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Dashboard window created and shown successfully\n"));
  ASSERT_TRUE(h.host->has_window("dashboard"));
  EXPECT_TRUE(h.dashboard().visible);
  EXPECT_TRUE(h.dashboard().focused);
  EXPECT_THAT(h.take_events(), ElementsAre());
}

TEST(ShortcutHandler, WithoutTheOverlayNothingIsRaised) {
  Desktop h;
  h.take_events();
  ASSERT_TRUE(h.host->destroy("main"));
  for (const char* keys : {"ctrl+shift+s", "ctrl+shift+i", "ctrl+shift+m", "ctrl+shift+a", "ctrl+shift+enter",
                           "ctrl+shift+t", "alt+shift+f9", "ctrl+backslash"})
    h.tap(keys);
  EXPECT_THAT(h.take_events(), ElementsAre());
  EXPECT_FALSE(h.hidden_flag());
  // A combination no action is bound to raises nothing either.
  ASSERT_TRUE(h.host->create_window(main_window_def()));
  h.handle("alt+z", pressed);
  h.handle("alt+z", released);
  EXPECT_THAT(h.take_events(), ElementsAre());
}

TEST(WindowMove, AHeldMoveShortcutStepsTwelvePixelsEvery16msUntilReleased) {
  Desktop h;
  const auto start = h.main_position();
  h.press("ctrl+up");
  EXPECT_EQ(h.main_position().y, start.y - 12);  // the first step at once
  h.host->advance(15ms);
  EXPECT_EQ(h.main_position().y, start.y - 12);
  h.host->advance(1ms);
  EXPECT_EQ(h.main_position().y, start.y - 24);
  h.host->advance(160ms);
  EXPECT_EQ(h.main_position().y, start.y - 24 - 120);
  h.handle("ctrl+up", pressed);  // a second press while held starts nothing more
  h.host->advance(16ms);
  EXPECT_EQ(h.main_position().y, start.y - 156);

  // Both arrows held: two moves at once, diagonally.
  h.press("ctrl+left");
  h.host->advance(32ms);
  EXPECT_EQ(h.main_position(), (fw::PhysicalPosition{start.x - 36, start.y - 156 - 24}));
  EXPECT_EQ(h.moves(), 2u);

  h.release("ctrl+up");
  h.release("ctrl+left");
  EXPECT_EQ(h.moves(), 0u);
  auto stopped = h.main_position();
  h.host->advance(200ms);
  EXPECT_EQ(h.main_position(), stopped);
  EXPECT_EQ(h.host->pending_timers(), 0u);
  EXPECT_THAT(h.take_events(), ElementsAre());

  // Every direction, and a quick tap still makes one step.
  for (auto [keys, dx, dy] : {std::tuple{"ctrl+down", 0, 12}, {"ctrl+right", 12, 0}, {"ctrl+left", -12, 0}}) {
    auto before = h.main_position();
    h.tap(keys);
    h.host->advance(100ms);
    EXPECT_EQ(h.main_position(), (fw::PhysicalPosition{before.x + dx, before.y + dy})) << keys;
  }
}

TEST(WindowMove, AMoveWhoseKeyIsUpWithoutAReleaseStopsAtTheNextStep) {
  Desktop h;
  const auto start = h.main_position();
  h.press("ctrl+down");
  h.host->advance(16ms);
  h.desktop->key_up_unreported(ShortcutDesktop::keys("ctrl+down"));
  testing::internal::CaptureStderr();
  h.host->advance(16ms);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Stopped moving down: the key is no longer held\n"));
  EXPECT_EQ(h.main_position().y, start.y + 24);
  EXPECT_EQ(h.moves(), 0u);
  h.host->advance(100ms);
  EXPECT_EQ(h.main_position().y, start.y + 24);

  // The next key-down is a fresh press and moves again.
  h.press("ctrl+down");
  EXPECT_EQ(h.main_position().y, start.y + 36);
  h.release("ctrl+down");
}

TEST(WindowMove, UpdatingTheShortcutsStopsEveryMove) {
  Desktop h;
  h.press("ctrl+right");
  h.press("ctrl+up");
  auto at = h.main_position();
  EXPECT_EQ(h.update(test::default_shortcuts_config()), "null");
  EXPECT_EQ(h.moves(), 0u);
  h.host->advance(100ms);
  EXPECT_EQ(h.main_position(), at);
}

TEST(WindowMove, AMoveActionBoundByNameMovesAndAMissingOverlayIsLoggedEachStep) {
  ShortcutDesktop h;
  ASSERT_EQ(h.update({{"bindings", {{"move_window_left", {{"action", "x"}, {"key", "alt+h"}, {"enabled", true}}}}}}),
            "null");
  auto start = h.main_position();
  h.press("alt+h");
  h.host->advance(16ms);
  EXPECT_EQ(h.main_position().x, start.x - 24);

  ASSERT_TRUE(h.host->destroy("main"));
  testing::internal::CaptureStderr();
  h.host->advance(48ms);
  std::string err = testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (auto at = err.find("Main window not found\n"); at != std::string::npos;
       at = err.find("Main window not found\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, 3u);
  h.release("alt+h");
}

TEST(WindowMove, StepsThatFailAreLogged) {
  Desktop h;
  struct Case {
    const char* fail;
    const char* log;
  };
  const Case cases[] = {
      {"outer_position:main", "Failed to get window position: gone\n"},
      {"set_position:main", "Failed to set window position: gone\n"},
  };
  for (const auto& c : cases) {
    h.host->fail_next[c.fail] = "gone";
    testing::internal::CaptureStderr();
    h.tap("ctrl+up");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.log));
  }
  // A direction no arrow has, bound by name, is refused at each step.
  ShortcutDesktop other;
  ASSERT_EQ(
      other.update({{"bindings", {{"move_window_sideways", {{"action", "x"}, {"key", "alt+j"}, {"enabled", true}}}}}}),
      "null");
  testing::internal::CaptureStderr();
  other.tap("alt+j");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Invalid direction: sideways\n"));
}
