/*
 * Prepares an app for shortcut tests and reports what its shortcuts emit. The constructor creates
 * the main window, runs the set-up with fake hotkeys, then subscribes the page; tests press keys
 * and collect the resulting events with take_events().
 */
#include "support/shortcut_desktop.hpp"

#include <gtest/gtest.h>

#include "context/context.hpp"
#include "lib/setup.hpp"
#include "shortcuts/actions.hpp"

namespace ombrix::test {

const std::vector<std::string> kShortcutEvents = {
    "voice-to-text-pressed",     "voice-to-text-released",      "trigger-screenshot", "focus-text-input",
    "toggle-system-audio",       "start-audio-recording",       "listen-mode-query",  "toggle-window-visibility",
    "custom-shortcut-triggered", "shortcut-registration-error",
};

Json default_shortcuts_config() {
  Json bindings = Json::object();
  for (const auto& a : shortcuts::kBuiltinActions) {
    const std::string action(a.name);
    // Each binding is stored under its action's name and repeats that name inside.
    bindings[action] = {{"action", action}, {"key", std::string(a.default_key)}, {"enabled", true}};
  }
  return {{"bindings", bindings}, {"customActions", Json::array()}};
}

ShortcutDesktop::ShortcutDesktop() {
  EXPECT_TRUE(host->create_window(main_window_def()));
  testing::internal::CaptureStderr();
  auto r = setup_app(app, {"Ombrix", std::filesystem::path("/opt/ombrix/ombrix"), platform::fake_hotkeys(desktop)});
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r) << r.error();
  for (const auto& e : kShortcutEvents) app.events().page_listen("main", e);
}

// Unreadable text fails the test without stopping it, and a default Shortcut is returned.
ext::global_shortcut::Shortcut ShortcutDesktop::keys(std::string_view text) {
  auto parsed = ext::global_shortcut::parse_shortcut(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(ext::global_shortcut::Shortcut{});
}

std::vector<std::string> ShortcutDesktop::take_events() {
  // Pumps the host before reading its events.
  host->pump();
  auto all = host->events();
  std::vector<std::string> out;
  // With 5 events already seen and 7 now present, only those at indexes 5 and 6 are returned.
  for (std::size_t i = seen_events_; i < all.size(); ++i) out.push_back(all[i].event + " " + all[i].payload.dump());
  seen_events_ = all.size();
  return out;
}

fw::PhysicalPosition ShortcutDesktop::main_position() const { return host->window("main")->position; }

}  // namespace ombrix::test
