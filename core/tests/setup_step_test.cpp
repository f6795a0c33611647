// The set-up step on the headless host: overlay placement, the dashboard made
// ahead, the start-at-log-in extension and the shortcut bookkeeping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "base/result.hpp"
#include "context/context.hpp"
#include "framework/app.hpp"
#include "framework/headless/headless_host.hpp"
#include "lib/dashboard.hpp"
#include "lib/dispatch.hpp"
#include "lib/managed_state.hpp"
#include "lib/setup.hpp"
#include "platform/fake/fake_hotkeys.hpp"
#include "shortcuts/shortcut_state.hpp"
#include "support/headless_app.hpp"

using namespace ombrix;
using ombrix::test::shown;
using testing::HasSubstr;

namespace {

// A headless app plus a way to add windows. The default size of 600 by 54 is what the placement
// cases calculate with. The ASSERT inside only leaves add_window, so a failed creation is recorded
// but the calling test goes on.
struct Harness : test::HeadlessApp {
  void add_window(std::string label, double width = 600, double height = 54) {
    fw::WindowDef def = main_window_def();
    def.label = std::move(label);
    def.width = width;
    def.height = height;
    ASSERT_TRUE(host->create_window(def));
  }
};

// Key grabs on a recorded desktop: set-up needs no X server.
auto fake_keys() { return platform::fake_hotkeys(std::make_shared<platform::FakeHotkeyDesktop>()); }

// Each call makes a new recorded desktop, so no key grabs carry over from one app to the next.
SetupConfig config() { return {"Ombrix", std::filesystem::path("/opt/ombrix/ombrix"), fake_keys()}; }

std::string outcome(const Result<>& r) { return r ? "ok" : r.error(); }

}  // namespace

TEST(SetupPlacement, TopCentreOfThePrimaryMonitorInPhysicalPixels) {
  struct Case {
    const char* what;
    fw::Monitor monitor;
    double scale;
    fw::PhysicalPosition expected;
  };
  // The expected x is the monitor's left edge plus half of what the window leaves free, and y is
  // its top edge plus 54. At 100 % that is (1920 - 600) / 2 = 660. At 150 % the window is 900
  // pixels wide, giving (1920 - 900) / 2 = 510, while the 54 is not scaled. On a 500 pixel monitor
  // the result is -50, so the bar sticks out evenly on both sides, and (1365 - 600) / 2 = 382.5
  // becomes 382.
  const Case cases[] = {
      {"1920 at 100 %", {"m", {0, 0}, {1920, 1080}, 1.0, true}, 1.0, {660, 54}},
      {"1920 at 150 % (outer 900)", {"m", {0, 0}, {1920, 1080}, 1.5, true}, 1.5, {510, 54}},
      {"narrower than the bar", {"m", {0, 0}, {500, 400}, 1.0, true}, 1.0, {-50, 54}},
      {"as wide as the bar", {"m", {0, 0}, {600, 400}, 1.0, true}, 1.0, {0, 54}},
      {"odd difference truncates", {"m", {0, 0}, {1365, 768}, 1.0, true}, 1.0, {382, 54}},
      {"primary right of another", {"m", {1920, 0}, {2560, 1440}, 1.0, true}, 1.0, {1920 + 980, 54}},
      {"primary left of and below the origin", {"m", {-1280, 200}, {1280, 1024}, 1.0, true}, 1.0, {-1280 + 340, 254}},
      {"2x on 3840", {"m", {0, 0}, {3840, 2160}, 2.0, true}, 2.0, {1320, 54}},
  };
  for (const auto& c : cases) {
    Harness h;
    // Scale and monitor have to be set before setup_app, which places the overlay during the call.
    h.host->scale = c.scale;
    h.host->monitor = c.monitor;
    h.add_window("main");
    ASSERT_EQ(outcome(setup_app(h.app, config())), "ok") << c.what;
    EXPECT_EQ(h.host->window("main")->position, c.expected) << c.what;
  }
}

TEST(SetupPlacement, PositionArithmeticHoldsAtTheEdgesOfTheRange) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Adding (4000 - 600) / 2 = 1700 to a left edge 10 below the maximum leaves the 32-bit range, as
  // does adding 54 to the top edge; both must stop at the maximum instead of wrapping to a
  // negative position.
  EXPECT_EQ(overlay_position({"m", {kMax - 10, kMax - 10}, {4000, 100}, 1.0, true}, {600, 54}),
            (fw::PhysicalPosition{kMax, kMax}));
  // The width does not fit a signed 32-bit number, and 0 - 4000000000 would wrap in unsigned
  // arithmetic. Half the difference is -2000000000, which from the minimum can only be clamped,
  // while y still has room for its 54.
  EXPECT_EQ(overlay_position({"m", {kMin, kMin}, {0, 0}, 1.0, true}, {4000000000u, 54}),
            (fw::PhysicalPosition{kMin, kMin + 54}));
}

TEST(SetupPlacement, TheOverlayIsMainThenOmbrixThenTheFirstWindow) {
  struct Case {
    std::vector<std::string> windows;
    const char* placed;
  };
  // The label decides before the order of creation: "main" wins although it is made last. Only
  // when neither known label exists does the first window made take the role.
  const Case cases[] = {
      {{"other", "ombrix", "main"}, "main"},
      {{"other", "ombrix"}, "ombrix"},
      {{"second", "first"}, "second"},
  };
  for (const auto& c : cases) {
    Harness h;
    for (const auto& w : c.windows) h.add_window(w);
    ASSERT_EQ(outcome(setup_app(h.app, config())), "ok");
    // Checks the windows that were not chosen as well: exactly the placed one may sit at the
    // computed position.
    for (const auto& w : c.windows)
      EXPECT_EQ(h.host->window(w)->position == (fw::PhysicalPosition{660, 54}), w == c.placed) << w;
  }
}

TEST(SetupPlacement, FailuresEndTheStartWithTheirCause) {
  struct Case {
    const char* fail_op;  // nullptr: no window at all
    const char* expected;
  };
  // The three operations share one injected text, so the rows show that a failure at any step of
  // the placement gets the same prefix and passes its cause on unchanged.
  const Case cases[] = {
      {nullptr, "Failed to setup main window: No window found"},
      {"primary_monitor", "Failed to setup main window: no monitors"},
      {"outer_size", "Failed to setup main window: no monitors"},
      {"set_position", "Failed to setup main window: no monitors"},
  };
  for (const auto& c : cases) {
    Harness h;
    // The failure is armed after the window has been made, so it meets set-up and not the
    // preparation.
    if (c.fail_op) {
      h.add_window("main");
      h.host->fail_next[c.fail_op] = "no monitors";
    }
    EXPECT_EQ(outcome(setup_app(h.app, config())), c.expected);
    // The start ends here: nothing of the later steps happened.
    EXPECT_FALSE(h.host->has_window("dashboard"));
  }
}

TEST(SetupPlacement, WithoutAPrimaryMonitorTheOverlayStaysWhereTheSystemPutIt) {
  Harness h;
  h.host->monitor.reset();
  h.add_window("main");
  // A position that set-up would not compute, so any attempt to place the window would show.
  ASSERT_TRUE(h.host->set_position("main", {7, 9}));
  EXPECT_EQ(outcome(setup_app(h.app, config())), "ok");
  EXPECT_EQ(h.host->window("main")->position, (fw::PhysicalPosition{7, 9}));
  EXPECT_TRUE(h.host->has_window("dashboard"));
}

TEST(SetupDashboard, IsCreatedHiddenOnceAndAFailureOnlyLogs) {
  {
    Harness h;
    h.add_window("main");
    ASSERT_EQ(outcome(setup_app(h.app, config())), "ok");
    const auto* d = h.host->window("dashboard");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->visible);
    EXPECT_EQ(d->def.title, "Ombrix - Dashboard");
  }
  {
    Harness h;  // one made before set-up is kept
    h.add_window("main");
    fw::WindowDef mine = dashboard_window_def();
    mine.title = "made earlier";
    ASSERT_TRUE(h.host->create_window(mine));
    ASSERT_EQ(outcome(setup_app(h.app, config())), "ok");
    // The changed title tells the earlier window from one that set-up would have made in its
    // place.
    EXPECT_EQ(h.host->window("dashboard")->def.title, "made earlier");
  }
  {
    Harness h;
    h.add_window("main");
    // Armed only after "main" exists, because the next create_window call uses it up; set earlier,
    // it would hit the overlay and not the dashboard.
    h.host->fail_next["create_window"] = "out of windows";
    testing::internal::CaptureStderr();
    auto r = setup_app(h.app, config());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome(r), "ok");
    EXPECT_THAT(err, HasSubstr("Failed to pre-create dashboard window on startup: out of windows\n"));
    EXPECT_FALSE(h.host->has_window("dashboard"));
    // The first request makes it.
    EXPECT_EQ(h.call("open_dashboard"), "null");
    EXPECT_TRUE(h.host->window("dashboard")->visible);
  }
}

TEST(SetupAutostart, AddsTheOperationsOrLogsWhyNot) {
  // The entry goes to a folder of this test, never the user's own.
  char tmpl[] = "/tmp/ombrix-autostart-XXXXXX";
  const std::filesystem::path config_home = mkdtemp(tmpl);
  // Has to come before set-up and the enable call, so that the entry is written below this folder.
  // The file is named after the first field of the config.
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): before the app starts threads
  {
    Harness h;
    h.add_window("main");
    ASSERT_EQ(outcome(setup_app(h.app, config())), "ok");
    EXPECT_EQ(h.call("plugin:autostart|enable"), "null");
    EXPECT_TRUE(std::filesystem::exists(config_home / "autostart" / "Ombrix.desktop"));
  }
  struct Case {
    SetupConfig config;
    const char* line;
  };
  // A path that could not be found out and one that is relative both leave the extension out while
  // set-up goes on. The second row gives only the prefix, leaving the reason's wording open.
  const Case cases[] = {
      {{"Ombrix", std::unexpected(std::string("cannot read /proc/self/exe")), fake_keys()},
       "Failed to initialize autostart plugin: cannot read /proc/self/exe\n"},
      {{"Ombrix", std::filesystem::path("relative/ombrix"), fake_keys()}, "Failed to initialize autostart plugin: "},
  };
  for (const auto& c : cases) {
    Harness h;
    h.add_window("main");
    testing::internal::CaptureStderr();
    auto r = setup_app(h.app, c.config);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome(r), "ok");
    EXPECT_THAT(err, HasSubstr(c.line));
    // The operation must be unknown, not merely failing: nothing was registered for it.
    EXPECT_EQ(h.call("plugin:autostart|enable"), "error: Command plugin:autostart|enable not found");
  }
  std::filesystem::remove_all(config_home);
}

TEST(SetupShortcuts, BookkeepingStartsEmptyAndAPoisonedLockIsTakenOver) {
  for (bool poison : {false, true}) {
    Harness h;
    h.add_window("main");
    // The state is already there before setup_app runs, which lets the test poison it first.
    auto& state = h.app.state<shortcuts::RegisteredShortcuts>();
    if (poison) {
      try {
        // Held while the exception leaves, which poisons the state.
        auto lock = state.shortcuts.lock_even_if_poisoned();  // NOLINT(clang-analyzer-deadcode.DeadStores)
        throw std::runtime_error("a handler failed while holding the lock");
      } catch (const std::runtime_error&) {}
      // Makes sure the precondition holds; without it the poisoned round could pass as a second
      // clean one.
      ASSERT_TRUE(state.shortcuts.poisoned());
    }
    testing::internal::CaptureStderr();
    auto r = setup_app(h.app, config());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome(r), "ok");
    // Both lines are joined into one text, so the recovery message has to stand directly before
    // the usual one.
    std::string expected = std::string(poison ? "Mutex poisoned in setup, recovering...\n" : "") +
                           "Global shortcuts state initialized, waiting for frontend config\n";
    EXPECT_THAT(err, HasSubstr(expected));
    // The substring check alone would also accept a recovery message in the clean round, so its
    // presence is compared with `poison`.
    EXPECT_EQ(err.find("Mutex poisoned") != std::string::npos, poison);
    // This way of locking gives access whether or not the poison mark is still set, so one check
    // serves both rounds.
    EXPECT_TRUE(state.shortcuts.lock_even_if_poisoned()->empty());
  }
}
