#pragma once
// Shortcut texts: modifier names and one main key joined by "+", compared
// without regard to case ("Ctrl + Shift + D" and "shift+ctrl+d" are one
// shortcut). The main key is kept as its X keysym.
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/hotkeys.hpp"

namespace ombrix::ext::global_shortcut {

// A shortcut is a key combination as the desktop grabs it.
using Shortcut = platform::Hotkey;
using ShortcutState = platform::KeyState;
using platform::HotkeyBackend;
using platform::HotkeyBackendFactory;
using platform::kAlt;
using platform::kCtrl;
using platform::KeySink;
using platform::kShift;
using platform::kSuper;

// Parses a shortcut text. Errors:
//   "Found empty token while parsing hotkey: {text}"
//   "Invalid hotkey format: \"{text}\", an hotkey should have the modifiers
//    first and only one main key, for example: \"Shift + Alt + K\""
//   "\"{name}\" is not recognised as a valid key"
Result<Shortcut> parse_shortcut(std::string_view text);

}  // namespace ombrix::ext::global_shortcut
