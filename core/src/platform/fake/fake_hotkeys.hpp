#pragma once
// A desktop for tests whose key grabs are records: a test marks combinations
// as held by other programs, makes the backend fail to start, and plays key
// events, which reach the extension only for combinations it grabbed (as on X).
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/hotkeys.hpp"

namespace ombrix::platform {

struct FakeHotkeyDesktop {
  using Shortcut = Hotkey;

  std::set<Shortcut> held_elsewhere;     // grabbing these is refused
  std::set<Shortcut> grabbed;            // ours, as the backend holds them
  std::optional<std::string> fail_open;  // the backend does not start
  std::optional<std::string> fail_ungrab;
  std::set<Shortcut> held;  // main keys down on the keyboard, reported or not
  KeySink sink;             // set while a backend is open

  void key_down(const Shortcut& s);
  void key_up(const Shortcut& s);
  // The key goes up but its release never reaches us.
  void key_up_unreported(const Shortcut& s) { held.erase(s); }
};

HotkeyBackendFactory fake_hotkeys(std::shared_ptr<FakeHotkeyDesktop> desktop);

}  // namespace ombrix::platform
