#pragma once
// The system side of global shortcuts: grabs key combinations for the whole
// desktop and reports their keys. X11 in the app (platform/linux/hotkeys),
// a recorded desktop in tests (platform/fake/fake_hotkeys).
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "extensions/global_shortcut/shortcut.hpp"

namespace ombrix::ext::global_shortcut {

enum class ShortcutState { pressed, released };

// Raw key reports of grabbed shortcuts, on the main thread: a press for every
// key-down of the combination (auto-repeat included), a release whenever the
// main key goes up. Duplicates are the receiver's to drop.
using KeySink = std::function<void(const Shortcut&, ShortcutState)>;

class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;  // releases every grab
  // Main thread. Refuses a combination another program holds with a text
  // saying it is already registered.
  virtual std::expected<void, std::string> grab(const Shortcut& shortcut) = 0;
  virtual std::expected<void, std::string> ungrab(const Shortcut& shortcut) = 0;
};

using HotkeyBackendFactory =
    std::function<std::expected<std::unique_ptr<HotkeyBackend>, std::string>(KeySink sink)>;

}  // namespace ombrix::ext::global_shortcut
