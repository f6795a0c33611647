#pragma once
// The system side of global shortcuts: grabs key combinations for the whole
// desktop and reports their keys. X11 in the app (platform/linux/x11_hotkeys),
// a recorded desktop in tests (platform/fake/fake_hotkeys).
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace ombrix::platform {

// Modifier bits of a key combination.
inline constexpr std::uint8_t kAlt = 1u << 0;
inline constexpr std::uint8_t kCtrl = 1u << 1;
inline constexpr std::uint8_t kShift = 1u << 2;
inline constexpr std::uint8_t kSuper = 1u << 3;  // the logo key

// Modifiers and one main key, kept as its X keysym.
struct Hotkey {
  std::uint8_t modifiers = 0;
  std::uint32_t keysym = 0;  // the main key
  auto operator<=>(const Hotkey&) const = default;
};

// The keysym of a main key named in lower case ("a", "f5", "numpad3",
// "arrowup", "volumemute", "`"...); none for a name no key has.
std::optional<std::uint32_t> keysym_named(std::string_view lowered_name);

enum class KeyState { pressed, released };

// Raw key reports of grabbed combinations, on the main thread: a press for
// every key-down of the combination (auto-repeat included), a release whenever
// the main key goes up. Duplicates are the receiver's to drop.
using KeySink = std::function<void(const Hotkey&, KeyState)>;

class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;  // releases every grab
  // Main thread. Refuses a combination another program holds with a text
  // saying it is already registered.
  virtual Result<> grab(const Hotkey& hotkey) = 0;
  virtual Result<> ungrab(const Hotkey& hotkey) = 0;
  // Main thread. Whether the main key of a grabbed combination is down on the
  // keyboard now (the modifiers are not asked); false for one not grabbed.
  virtual bool key_down(const Hotkey& hotkey) = 0;
};

using HotkeyBackendFactory = std::function<Result<std::unique_ptr<HotkeyBackend>>(KeySink sink)>;

}  // namespace ombrix::platform
