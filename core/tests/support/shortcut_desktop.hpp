#pragma once
// The app after its set-up step on a recorded desktop: "main" and the hidden
// dashboard exist, the global-shortcut extension runs with the shortcut
// handler on fake key grabs, and "main"'s page listens to the shortcut events.
#include <memory>
#include <string>
#include <vector>

#include "extensions/global_shortcut/shortcut.hpp"
#include "platform/fake/fake_hotkeys.hpp"
#include "support/headless_app.hpp"

namespace ombrix::test {

// Every event the shortcuts raise.
extern const std::vector<std::string> kShortcutEvents;

// The default configuration: every built-in action bound to its default key.
Json default_shortcuts_config();

struct ShortcutDesktop : HeadlessApp {
  std::shared_ptr<platform::FakeHotkeyDesktop> desktop = os->hotkeys;  // the key grabs
  ShortcutDesktop();

  static ext::global_shortcut::Shortcut keys(std::string_view text);
  void press(std::string_view text) { desktop->key_down(keys(text)); }
  void release(std::string_view text) { desktop->key_up(keys(text)); }
  void tap(std::string_view text) {
    press(text);
    release(text);
  }

  // "update_shortcuts" with {"config": config}, answered as text.
  std::string update(const Json& config) { return call("update_shortcuts", {{"config", config}}); }
  // The events the pages got since the last call, as "name payload" lines.
  std::vector<std::string> take_events();
  fw::PhysicalPosition main_position() const;

 private:
  std::size_t seen_events_ = 0;
};

}  // namespace ombrix::test
