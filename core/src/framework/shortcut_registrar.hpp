#pragma once
// System-wide shortcuts as core code sees them: the global-shortcut extension
// registers shortcut texts for the whole desktop and reports each press and
// release to one handler on the main thread. Features reach it as the managed
// state `ShortcutRegistrar` (absent until the set-up step adds the extension).
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/hotkeys.hpp"

namespace ombrix::fw {

class App;

// A shortcut: modifiers and one main key.
using Shortcut = platform::Hotkey;
using ShortcutState = platform::KeyState;

struct ShortcutEvent {
  std::string text;   // the shortcut text as it was registered
  Shortcut shortcut;  // parsed
  ShortcutState state;
};

using ShortcutHandler = std::function<void(App&, const ShortcutEvent&)>;

class ShortcutRegistrar {
 public:
  virtual ~ShortcutRegistrar() = default;
  // Any thread. The shortcut a text names, or why it names none.
  virtual Result<Shortcut> parse(std::string_view text) const = 0;
  // Main thread. Refused with a text saying so when the combination is
  // registered already, here or by another program.
  virtual Result<> register_shortcut(std::string_view text) = 0;
  virtual Result<> unregister(std::string_view text) = 0;
  // Main thread. Whether the main key of a registered shortcut is still down.
  // When it is up although no release came, that release is taken as lost:
  // the next key-down reports a press again.
  virtual bool still_held(const Shortcut& shortcut) = 0;
};

}  // namespace ombrix::fw
